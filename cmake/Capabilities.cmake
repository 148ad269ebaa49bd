# Gives the installed file `installed` (relative to the install prefix) the file capabilities
# `caps` at install time, so that it can do its network work while the program itself runs as
# the desktop user and never as root. Installing without root only warns.
function(veltor_set_capabilities_at_install installed caps)
  install(CODE "
    set(target \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${installed}\")
    execute_process(COMMAND setcap ${caps} \"\${target}\"
      RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      message(WARNING \"setcap failed for \${target} (run the install as root): \${err}\")
    endif()")
endfunction()
