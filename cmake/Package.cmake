# Two Debian packages from one build, as CPack components: vesk, the command line alone, which
# needs the C library and nothing of a desktop; and vesk-client-test, the window, which brings
# Qt and a Japanese font and depends on vesk of the same version. Each takes its dependencies
# from the shared libraries its programs link.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
# a build of the command line alone (VESK_BUILD_QT=OFF, or no Qt) makes the first alone
set(CPACK_COMPONENTS_ALL cli)
if(TARGET VeskClientTest)
  list(APPEND CPACK_COMPONENTS_ALL window)
endif()
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the Vesk Push Mail (Client Test) authors")
set(CPACK_PACKAGE_CONTACT "Vesk Push Mail (Client Test) authors <authors@vesk.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_CLI_PACKAGE_NAME vesk)
set(CPACK_DEBIAN_CLI_DESCRIPTION
    "send a mail address's digest to a push-mail service, see what arrives
The vesk command line of Vesk Push Mail (Client Test), for scripts, servers
and CI: sends the MD5 digest of a receiving mail address, as 32 lowercase
hexadecimal characters, in one UDP datagram to a push-mail service's host
and port, exactly as the window does; load-tests a service on one socket;
and prints what a service would receive.")
# /usr/bin/vesk came in vesk-client-test before the two were split
set(CPACK_DEBIAN_CLI_PACKAGE_BREAKS "vesk-client-test (<< 1.1.0)")
set(CPACK_DEBIAN_CLI_PACKAGE_REPLACES "vesk-client-test (<< 1.1.0)")

set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME vesk-client-test)
set(CPACK_DEBIAN_WINDOW_DESCRIPTION
    "desktop test client for a push-mail service
Vesk Push Mail (Client Test) is one window: type a receiving mail address,
press Send, and it sends the MD5 digest of the address, as 32 lowercase
hexadecimal characters, in one UDP datagram to the service's host and port.
The vesk command line does the same from scripts.")
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "fonts-ipafont-gothic | fonts-japanese-gothic")
# the error box's button and the edit menu in the desktop's language
set(CPACK_DEBIAN_WINDOW_PACKAGE_RECOMMENDS qt6-translations-l10n)
set(CPACK_COMPONENT_WINDOW_DEPENDS cli)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
include(CPack)
