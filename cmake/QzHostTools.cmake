# A cross build runs the generators of help texts and skin pixels from a
# build for the machine doing the build: QZ_HOST_BUILD names that build
# folder (./run windows builds it first).
set(QZ_HOST_BUILD "" CACHE PATH "A native build folder holding helpgen and skin-pixels")
if(NOT QZ_HOST_BUILD)
  message(FATAL_ERROR "A cross build needs -DQZ_HOST_BUILD=<native build folder>")
endif()
foreach(tool helpgen:tools/helpgen/helpgen skin-pixels:assets/skins/skin-pixels)
  string(REPLACE ":" ";" parts ${tool})
  list(GET parts 0 name)
  list(GET parts 1 path)
  if(NOT EXISTS ${QZ_HOST_BUILD}/${path})
    message(FATAL_ERROR "${QZ_HOST_BUILD}/${path} is missing: build ${name} natively first")
  endif()
  add_executable(${name} IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES IMPORTED_LOCATION ${QZ_HOST_BUILD}/${path})
endforeach()
