# Embeds the page scripts of src/scripts into the program.
#
# Included from a CMakeLists.txt, this file defines
#
#   wisplets_embed_page_scripts(
#     SOURCE <BuiltInPageScripts.cpp>   (written by a build step)
#     HEADER <window/PageScriptOrder.h> (written when CMake configures)
#     ORDER <order.txt>                 (the page scripts' file names, in the order they run)
#     POPUP <popupSsb.js>)
#
# The order file is the one place that names the page scripts and their order. The header
# gets the number of scripts and their file names from it; it is written when CMake
# configures, and editing the order file configures again. The source holds the scripts'
# texts in that order and the popup's text, as data only: the code that reads them lives in
# src/core/window. A build step writes the source from cmake/BuiltInPageScripts.cpp.in
# whenever a script changes. Add the source to a target's sources and the header's include
# root to its include path.
#
# Run with `cmake -P` (as that build step does), the same file generates the source. Every
# byte of a script becomes a number in a char array, so no script text can break out of the
# generated C++. The scripts must be ASCII without NUL bytes: they are handed to pages as
# narrow text, and a byte above 127 would read differently in each code page (write
# non-ASCII characters as \uXXXX escapes in the scripts instead).

set(WISPLETS_EMBED_SCRIPTS_FILE ${CMAKE_CURRENT_LIST_FILE})
set(WISPLETS_EMBED_SCRIPTS_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/BuiltInPageScripts.cpp.in)
set(WISPLETS_EMBED_ORDER_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/PageScriptOrder.h.in)

# The file names of the order file, in order, as a list in `out`. Blank lines and lines that
# start with "#" are skipped. A name must be a plain file name of the order file's folder
# ending in ".js", made of letters, digits, ".", "-" and "_": it goes into a C++ string
# literal and into a path, so anything else (a quote, a slash, a space) fails the build.
function(wisplets_read_page_script_order order_file out)
  file(READ ${order_file} text)
  # CMake lists are joined by ";", and brackets change how they split: refuse both before
  # the lines become a list.
  if(text MATCHES "[][;]")
    message(FATAL_ERROR "${order_file}: \";\", \"[\" and \"]\" cannot stand in the order")
  endif()
  string(REPLACE "\r" "" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  get_filename_component(folder ${order_file} DIRECTORY)
  set(names "")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    if(NOT line MATCHES "^[A-Za-z0-9_-][A-Za-z0-9_.-]*\\.js$")
      message(FATAL_ERROR "${order_file}: \"${line}\" is not a plain .js file name")
    endif()
    if(line IN_LIST names)
      message(FATAL_ERROR "${order_file}: ${line} is listed twice")
    endif()
    if(NOT EXISTS ${folder}/${line})
      message(FATAL_ERROR "${order_file}: ${line} is not in ${folder}")
    endif()
    list(APPEND names ${line})
  endforeach()
  if(names STREQUAL "")
    message(FATAL_ERROR "${order_file}: no page script is listed")
  endif()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

function(wisplets_embed_page_scripts)
  cmake_parse_arguments(PARSE_ARGV 0 EMBED "" "SOURCE;HEADER;ORDER;POPUP" "")
  if(NOT EMBED_SOURCE OR NOT EMBED_HEADER OR NOT EMBED_ORDER OR NOT EMBED_POPUP)
    message(FATAL_ERROR "wisplets_embed_page_scripts needs SOURCE, HEADER, ORDER and POPUP")
  endif()
  # A new or removed name changes the header and the build step's inputs, so editing the
  # order file configures again.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${EMBED_ORDER})
  wisplets_read_page_script_order(${EMBED_ORDER} names)
  get_filename_component(folder ${EMBED_ORDER} DIRECTORY)

  list(LENGTH names WISPLETS_PAGE_SCRIPT_COUNT)
  set(WISPLETS_PAGE_SCRIPT_NAMES "")
  set(scripts "")
  foreach(name IN LISTS names)
    string(APPEND WISPLETS_PAGE_SCRIPT_NAMES "    u\"${name}\",\n")
    list(APPEND scripts ${folder}/${name})
  endforeach()
  configure_file(${WISPLETS_EMBED_ORDER_TEMPLATE} ${EMBED_HEADER} @ONLY)

  # A list cannot pass through one -D argument of a command, so the paths travel joined by
  # "|", which no path of the source tree contains.
  string(REPLACE ";" "|" joined_scripts "${scripts}")
  add_custom_command(
    OUTPUT ${EMBED_SOURCE}
    COMMAND ${CMAKE_COMMAND}
      -DWISPLETS_EMBED_OUTPUT=${EMBED_SOURCE}
      -DWISPLETS_EMBED_SCRIPTS=${joined_scripts}
      -DWISPLETS_EMBED_POPUP=${EMBED_POPUP}
      -DWISPLETS_EMBED_TEMPLATE=${WISPLETS_EMBED_SCRIPTS_TEMPLATE}
      -P ${WISPLETS_EMBED_SCRIPTS_FILE}
    DEPENDS ${scripts} ${EMBED_POPUP} ${EMBED_ORDER} ${WISPLETS_EMBED_SCRIPTS_TEMPLATE}
      ${WISPLETS_EMBED_SCRIPTS_FILE}
    COMMENT "Embedding the page scripts"
    VERBATIM)
endfunction()

# The C++ name of a script's array: "k" and the file name's letters and digits, with the
# first letter of each part in capitals ("contextMenu.js" becomes kContextMenuJs).
function(wisplets_embed_array_name path out)
  get_filename_component(file_name ${path} NAME)
  string(REGEX MATCHALL "[A-Za-z0-9]+" parts "${file_name}")
  set(name "k")
  foreach(part IN LISTS parts)
    string(SUBSTRING ${part} 0 1 first)
    string(SUBSTRING ${part} 1 -1 rest)
    string(TOUPPER ${first} first)
    string(APPEND name ${first}${rest})
  endforeach()
  set(${out} ${name} PARENT_SCOPE)
endfunction()

# The definition of one script's array; fails the build on bytes that are not ASCII text.
function(wisplets_embed_array path array_name out)
  file(READ ${path} hex HEX)
  if(hex STREQUAL "")
    message(FATAL_ERROR "${path}: the page script is empty")
  endif()
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  if(bytes MATCHES "0x[89a-f][0-9a-f],")
    message(FATAL_ERROR "${path}: bytes above 127; write non-ASCII characters as \\uXXXX escapes")
  endif()
  if(bytes MATCHES "0x00,")
    message(FATAL_ERROR "${path}: NUL byte in a page script")
  endif()
  # One line of the array per line of the script keeps the generated file readable.
  string(REPLACE "0x0a," "0x0a,\n" bytes "${bytes}")
  set(${out} "constexpr char ${array_name}[] = {\n${bytes}};\n" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND WISPLETS_EMBED_OUTPUT)
  string(REPLACE "|" ";" scripts "${WISPLETS_EMBED_SCRIPTS}")
  set(WISPLETS_SCRIPT_ARRAYS "")
  set(WISPLETS_SCRIPT_TABLE "")
  foreach(script IN LISTS scripts)
    wisplets_embed_array_name(${script} array_name)
    wisplets_embed_array(${script} ${array_name} array)
    string(APPEND WISPLETS_SCRIPT_ARRAYS "${array}\n")
    string(APPEND WISPLETS_SCRIPT_TABLE
      "    std::string_view(${array_name}, sizeof(${array_name})),\n")
  endforeach()
  # The popup's array has a name of its own, so that it cannot clash with a page script's.
  wisplets_embed_array(${WISPLETS_EMBED_POPUP} kPopupScriptText popup_array)
  string(APPEND WISPLETS_SCRIPT_ARRAYS "${popup_array}")
  # configure_file leaves an output with the same text untouched, so a change that does not
  # alter the result (such as touching a script) rebuilds nothing after this step.
  configure_file(${WISPLETS_EMBED_TEMPLATE} ${WISPLETS_EMBED_OUTPUT} @ONLY)
endif()
