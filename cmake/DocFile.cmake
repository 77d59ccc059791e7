# Makes one of the package's compressed documents, run by the build:
#   cmake -DINPUT=page.1.scd -DOUTPUT=page.1.gz -DSCDOC=/usr/bin/scdoc
#         -DVERSION=1.0.0.0 -DDATE=2026-12-16 -P DocFile.cmake   a manual page
#   cmake -DINPUT=changelog -DOUTPUT=changelog.gz -P DocFile.cmake   a file as it is
# A manual page's source gets the version filled in, and the page is dated
# with the release, not with the day of the build. Compressed as Debian wants
# it: gzip -9, without the file's name and time, so that the same source
# always gives the same bytes.
cmake_minimum_required(VERSION 3.25)

string(REGEX REPLACE "\\.gz$" "" plain ${OUTPUT})
if(SCDOC)
    set(PROJECT_VERSION ${VERSION})
    file(READ ${INPUT} source)
    string(CONFIGURE "${source}" source @ONLY)
    execute_process(COMMAND date -u -d ${DATE} +%s
        OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    file(WRITE ${plain}.scd "${source}")
    execute_process(COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${epoch} ${SCDOC}
        INPUT_FILE ${plain}.scd OUTPUT_FILE ${plain} COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE ${plain}.scd)
    # A page with a table says so on its first line, as man(7) has it, so
    # that man and lintian run tbl on it; scdoc leaves that line out, and
    # the groff of Debian 13 then warns that the table is not rendered.
    file(READ ${plain} page)
    if(page MATCHES "\n\\.TS\n" AND NOT page MATCHES "^'\\\\\" t")
        file(WRITE ${plain} "'\\\" t\n${page}")
    endif()
else()
    configure_file(${INPUT} ${plain} COPYONLY)
endif()
execute_process(COMMAND gzip -9 -n -c ${plain} OUTPUT_FILE ${OUTPUT} COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE ${plain})
