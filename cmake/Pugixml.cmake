# pugixml, the XML parser that reads the service host's version reply; the target
# pugixml::pugixml either way.
# - Linux: Debian's package (libpugixml-dev) and its CMake package.
# - Windows: Debian has no mingw build of it, so its source, taken from Debian's source package
#   by scripts/setup.sh, is compiled here into a static library.
if(WIN32)
  set(WISPLETS_PUGIXML_SOURCE "/usr/local/src/pugixml" CACHE PATH
    "Folder with pugixml.cpp, pugixml.hpp and pugiconfig.hpp (scripts/setup.sh fills it)")
  if(NOT EXISTS "${WISPLETS_PUGIXML_SOURCE}/pugixml.cpp")
    message(FATAL_ERROR "pugixml's source is not in ${WISPLETS_PUGIXML_SOURCE}: run "
      "scripts/setup.sh, or set WISPLETS_PUGIXML_SOURCE")
  endif()
  add_library(wisplets_pugixml STATIC ${WISPLETS_PUGIXML_SOURCE}/pugixml.cpp)
  # Its own code is not held to this project's warnings.
  target_include_directories(wisplets_pugixml SYSTEM PUBLIC ${WISPLETS_PUGIXML_SOURCE})
  add_library(pugixml::pugixml ALIAS wisplets_pugixml)
else()
  find_package(pugixml 1.11 CONFIG REQUIRED)
endif()
