# cmake -DIN=page.html -DOUT=built.html -DROOT=source-dir -P page.cmake
# Makes the one document the server sends from the page's source:
# - every <!--script:PATH--> becomes the text of that script file (relative to ROOT), so that the
#   page's script can be written as one file per concept and still arrive inline, in the order
#   the page lists them;
# - every <!--texte:PATH--> becomes the text of PATH (absolute, or relative to ROOT), escaped for
#   HTML, so that the help dialog shows the licences of exactly what the executable ships.
# A missing file stops the build instead of leaving a hole in the page.
file(READ ${IN} page)

function(source_path mark kind out)
  string(REGEX REPLACE "^<!--${kind}:(.*)-->$" "\\1" path "${mark}")
  if(NOT IS_ABSOLUTE ${path})
    set(path ${ROOT}/${path})
  endif()
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "file missing for the page: ${path}")
  endif()
  set(${out} ${path} PARENT_SCOPE)
endfunction()

string(REGEX MATCHALL "<!--script:[^>]*-->" marks "${page}")
foreach(mark IN LISTS marks)
  source_path("${mark}" script path)
  file(READ ${path} text)
  # Inside a script element the HTML parser ends the element at "</script" and changes its
  # reading at "<!--", whatever the JavaScript around them means.
  if(text MATCHES "</script|<!--")
    message(FATAL_ERROR "${path} holds </script or <!--, which would break the inline script")
  endif()
  string(REPLACE "${mark}" "${text}" page "${page}")
endforeach()

string(REGEX MATCHALL "<!--texte:[^>]*-->" marks "${page}")
list(REMOVE_DUPLICATES marks)
foreach(mark IN LISTS marks)
  source_path("${mark}" texte path)
  file(READ ${path} text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  string(STRIP "${text}" text)
  string(REPLACE "${mark}" "${text}" page "${page}")
endforeach()

file(WRITE ${OUT}.tmp "${page}")
file(RENAME ${OUT}.tmp ${OUT})
