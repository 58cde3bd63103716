# Writes a text file as Windows' own programs read it: CRLF line ends, and with BOM=ON a UTF-8
# byte order mark, so that Notepad takes it for UTF-8 and shows the Japanese. @VERSION@ stands
# for VERSION.
#   cmake -DIN=... -DOUT=... [-DBOM=ON] [-DVERSION=...] -P WindowsText.cmake
cmake_minimum_required(VERSION 3.22)  # so that "@VERSION@" below is the text itself
file(READ ${IN} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
string(REPLACE "@VERSION@" "${VERSION}" text "${text}")
set(mark "")
if(BOM)
  string(ASCII 239 187 191 mark)
endif()
file(WRITE ${OUT} "${mark}${text}")
