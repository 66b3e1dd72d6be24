# Warnings for the project's own targets; errors when WISPLETS_WERROR is on (CI).
function(wisplets_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(WISPLETS_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
