# qz_add_child_folders(): add every sub-folder of the current folder that has
# a CMakeLists.txt, in name order. Used by tools/, bench/ and tests/e2e/,
# whose sub-folders are independent pieces.
function(qz_add_child_folders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
