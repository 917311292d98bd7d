# Turns a Markdown file into a stand-alone HTML page (a Windows user has
# nothing that opens .md; every browser opens .html). cmark renders the
# body; the page around it sets UTF-8, Korean and large, readable type.
#
#   cmake -DCMARK=<cmark> -DINPUT=<file.md> -DOUTPUT=<file.html> -P MarkdownPage.cmake

execute_process(COMMAND "${CMARK}" --to html "${INPUT}" OUTPUT_VARIABLE body RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmark could not convert ${INPUT}")
endif()

# The page title is the document's first heading.
file(STRINGS "${INPUT}" headings REGEX "^# ")
list(GET headings 0 title)
string(REGEX REPLACE "^# +" "" title "${title}")
string(REPLACE "&" "&amp;" title "${title}")
string(REPLACE "<" "&lt;" title "${title}")

file(WRITE "${OUTPUT}" "<!DOCTYPE html>
<html lang=\"ko\">
<head>
<meta charset=\"utf-8\">
<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">
<title>${title}</title>
<style>
body { font-family: \"Malgun Gothic\", \"Noto Sans CJK KR\", sans-serif; font-size: 20px; line-height: 1.7;
       max-width: 46em; margin: 2em auto; padding: 0 1em; color: #1d1d2b; background: #f9f9fd; }
h1 { font-size: 1.6em; } h2 { font-size: 1.3em; margin-top: 1.6em; }
</style>
</head>
<body>
${body}</body>
</html>
")
