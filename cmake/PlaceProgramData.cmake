# Run by the program_data target; see data/CMakeLists.txt.
file(MAKE_DIRECTORY ${BIN_DIR}/files ${BIN_DIR}/db_files)

# Compared by content: a picture edited within the same clock tick is still copied.
file(GLOB pictures LIST_DIRECTORIES false ${DATA_DIR}/files/*)
foreach(picture IN LISTS pictures)
  get_filename_component(name ${picture} NAME)
  file(COPY_FILE ${picture} ${BIN_DIR}/files/${name} ONLY_IF_DIFFERENT)
endforeach()

if(NOT EXISTS ${BIN_DIR}/datax.dat)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "TARVIL_ADMIN_PASSWORD=${ADMIN_PASSWORD}"
            ${DATA_TOOL_RUNNER} ${DATA_TOOL} build --data ${DATA_DIR} --documents ${BIN_DIR}/db_files
            ${BIN_DIR}/datax.dat
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "building the supplied data file failed")
  endif()
  message(STATUS "Made the supplied data file ${BIN_DIR}/datax.dat")
endif()
