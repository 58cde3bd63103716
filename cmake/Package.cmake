# The Debian package: what cmake --install puts under /usr, with its dependencies taken from the
# shared libraries the programs link and a Japanese font for the captions.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vesk-client-test)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the Vesk Push Mail (Client Test) authors")
set(CPACK_PACKAGE_CONTACT "Vesk Push Mail (Client Test) authors <authors@vesk.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop test client for a push-mail service")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Sends the MD5 digest of a receiving mail address, as 32 lowercase
hexadecimal characters, in one UDP datagram to a push-mail service's host
and port: from a window (VeskClientTest) or from scripts (vesk), which also
prints what a service would receive.")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic | fonts-japanese-gothic")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
