# cmake -DIN=page.html -DOUT=built.html -DROOT=source-dir -P page.cmake
# Fills every <!--texte:PATH--> of the page with the text of PATH (absolute, or relative to
# ROOT), escaped for HTML, so that the help dialog shows the licences of exactly what the
# executable ships. A missing text stops the build instead of leaving an empty box.
file(READ ${IN} page)
string(REGEX MATCHALL "<!--texte:[^>]*-->" marks "${page}")
list(REMOVE_DUPLICATES marks)
foreach(mark IN LISTS marks)
  string(REGEX REPLACE "^<!--texte:(.*)-->$" "\\1" path "${mark}")
  if(NOT IS_ABSOLUTE ${path})
    set(path ${ROOT}/${path})
  endif()
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "licence text missing for the page: ${path}")
  endif()
  file(READ ${path} text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  string(STRIP "${text}" text)
  string(REPLACE "${mark}" "${text}" page "${page}")
endforeach()
file(WRITE ${OUT}.tmp "${page}")
file(RENAME ${OUT}.tmp ${OUT})
