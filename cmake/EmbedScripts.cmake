# Embeds the page scripts of src/scripts into the program.
#
# Included from a CMakeLists.txt, this file defines
#
#   wisplets_embed_page_scripts(<output.cpp>
#     SCRIPTS <json2.js> <prefs.js> ... (the seven page scripts, in the order they run)
#     POPUP <popupSsb.js>)
#
# which adds a build step that writes <output.cpp> from cmake/BuiltInPageScripts.cpp.in
# whenever a script changes. Add the output to a target's sources.
#
# Run with `cmake -P` (as that build step does), the same file generates the source. Every
# byte of a script becomes a number in a char array, so no script text can break out of the
# generated C++. The scripts must be ASCII without NUL bytes: they are handed to pages as
# narrow text, and a byte above 127 would read differently in each code page (write
# non-ASCII characters as \uXXXX escapes in the scripts instead).

set(WISPLETS_EMBED_SCRIPTS_FILE ${CMAKE_CURRENT_LIST_FILE})
set(WISPLETS_EMBED_SCRIPTS_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/BuiltInPageScripts.cpp.in)

function(wisplets_embed_page_scripts output)
  cmake_parse_arguments(PARSE_ARGV 1 EMBED "" "POPUP" "SCRIPTS")
  if(NOT EMBED_POPUP OR NOT EMBED_SCRIPTS)
    message(FATAL_ERROR "wisplets_embed_page_scripts needs SCRIPTS and POPUP")
  endif()
  # A list cannot pass through one -D argument of a command, so the paths travel joined by
  # "|", which no path of the source tree contains.
  string(REPLACE ";" "|" joined_scripts "${EMBED_SCRIPTS}")
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND}
      -DWISPLETS_EMBED_OUTPUT=${output}
      -DWISPLETS_EMBED_SCRIPTS=${joined_scripts}
      -DWISPLETS_EMBED_POPUP=${EMBED_POPUP}
      -DWISPLETS_EMBED_TEMPLATE=${WISPLETS_EMBED_SCRIPTS_TEMPLATE}
      -P ${WISPLETS_EMBED_SCRIPTS_FILE}
    DEPENDS ${EMBED_SCRIPTS} ${EMBED_POPUP} ${WISPLETS_EMBED_SCRIPTS_TEMPLATE}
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
  wisplets_embed_array(${WISPLETS_EMBED_POPUP} kPopupScriptText popup_array)
  string(APPEND WISPLETS_SCRIPT_ARRAYS "${popup_array}\n"
    "constexpr std::string_view kPopupScript(kPopupScriptText, sizeof(kPopupScriptText));\n")
  # configure_file leaves an output with the same text untouched, so a change that does not
  # alter the result (such as touching a script) rebuilds nothing after this step.
  configure_file(${WISPLETS_EMBED_TEMPLATE} ${WISPLETS_EMBED_OUTPUT} @ONLY)
endif()
