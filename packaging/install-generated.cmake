# Runs at install time, after the install rules have set the variables glslpad_*: configures the
# desktop entry and the manual page with the gallery's absolute path under this install's prefix,
# compresses the manual page and the changelog, and installs the three.

# An absolute folder as the install rules place a relative DESTINATION: below the prefix.
function(glslpad_install_dir relative result)
  if(IS_ABSOLUTE "${relative}")
    set(${result} "${relative}" PARENT_SCOPE)
  else()
    set(${result} "${CMAKE_INSTALL_PREFIX}/${relative}" PARENT_SCOPE)
  endif()
endfunction()

# Debian's way: the best compression, no name or time stamp in the header.
function(glslpad_gzip source target)
  execute_process(COMMAND gzip -9n -c "${source}" OUTPUT_FILE "${target}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip failed on ${source}")
  endif()
endfunction()

glslpad_install_dir("${glslpad_datadir}" datadir)
glslpad_install_dir("${glslpad_mandir}" mandir)
glslpad_install_dir("${glslpad_docdir}" docdir)
set(GLSLPAD_GALLERY_DIR "${datadir}/glslpad")

set(generated "${glslpad_generated_dir}")
configure_file("${glslpad_packaging_dir}/glslpad.desktop.in" "${generated}/glslpad.desktop" @ONLY)
configure_file("${glslpad_packaging_dir}/glslpad.1.in" "${generated}/glslpad.1" @ONLY)
glslpad_gzip("${generated}/glslpad.1" "${generated}/glslpad.1.gz")
glslpad_gzip("${glslpad_changelog}" "${generated}/changelog.gz")

file(INSTALL "${generated}/glslpad.desktop" DESTINATION "${datadir}/applications")
file(INSTALL "${generated}/glslpad.1.gz" DESTINATION "${mandir}/man1")
file(INSTALL "${generated}/changelog.gz" DESTINATION "${docdir}")
