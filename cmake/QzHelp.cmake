# qz_program_help(TARGET HELP_FILE VERSION)
#   Generates the target's --help text (a source defining base::programHelp())
#   and its manual page from one help file, and installs the page. The two
#   never disagree because one file makes both.
function(qz_program_help target help_file version)
  get_filename_component(name ${help_file} NAME_WE)
  set(cpp ${CMAKE_CURRENT_BINARY_DIR}/${name}_help.cpp)
  set(man ${CMAKE_CURRENT_BINARY_DIR}/${name}.1)
  add_custom_command(OUTPUT ${cpp} ${man}
    COMMAND helpgen ${help_file} ${version} ${cpp} ${man}
    DEPENDS helpgen ${help_file}
    COMMENT "Help text and manual page of ${name}")
  target_sources(${target} PRIVATE ${cpp})
  target_link_libraries(${target} PRIVATE qz_base)
  install(FILES ${man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

# qz_install_program(TARGET)
#   Installs an executable and adds it to the `installables` target, which
#   the Debian package builds instead of everything.
function(qz_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set_property(GLOBAL APPEND PROPERTY QZ_INSTALLED_PROGRAMS ${target})
endfunction()

function(qz_finish_installables)
  get_property(programs GLOBAL PROPERTY QZ_INSTALLED_PROGRAMS)
  add_custom_target(installables)
  if(programs)
    add_dependencies(installables ${programs})
  endif()
endfunction()
