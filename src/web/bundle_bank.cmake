# Writes the factory bank as one JSON array for the page: each element is a patch file's
# text as it stands, so that the page reads it with tesslo's own reader.
# cmake -DOUT=bank.json -DFOLDER=patches -P bundle_bank.cmake
file(GLOB patches ${FOLDER}/*.json)
list(SORT patches)
set(json "[")
set(separator "\n")
foreach(path ${patches})
  file(READ ${path} text)
  get_filename_component(file ${path} NAME)
  # As a JSON string: backslashes and quotes escaped, line ends and tabs written out.
  # (Texts are built with string(), never lists, since a patch may hold semicolons.)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "\r" "\\r" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  string(REPLACE "\t" "\\t" text "${text}")
  string(APPEND json "${separator}{\"file\": \"${file}\", \"text\": \"${text}\"}")
  set(separator ",\n")
endforeach()
string(APPEND json "\n]\n")
file(WRITE ${OUT}.partial "${json}")
file(RENAME ${OUT}.partial ${OUT})
