# The Windows programs' resources and the installer's settings: the icon, rendered from
# resources/tevrok.svg into a multi-size tevrok.ico; for each program a resource script from
# resources/windows/tevrok.rc.in with its version information and its application manifest
# (one template per edition); and installer-settings.nsh, the same names and version for the
# installer's script. The edition is cmake/WindowsBuild.cmake's TEVROK_WINDOWS_EDITION.
set(TEVROK_COMPANY_NAME "Tevrok" CACHE STRING "The maker's name: CompanyName of the programs, Publisher of the uninstall entry")
set(TEVROK_LEGAL_COPYRIGHT "" CACHE STRING "LegalCopyright of the programs; empty: \"版权所有 © \" and TEVROK_COMPANY_NAME")
set(TEVROK_HELP_URL "" CACHE STRING "HelpLink of the uninstall entry; empty: none")
set(TEVROK_ABOUT_URL "" CACHE STRING "URLInfoAbout of the uninstall entry; empty: none")

set(tevrok_manifest_template ${PROJECT_SOURCE_DIR}/resources/windows/tevrok-${TEVROK_WINDOWS_EDITION}.manifest.in)
if(NOT EXISTS ${tevrok_manifest_template})
  message(FATAL_ERROR "No manifest template for the ${TEVROK_WINDOWS_EDITION} edition: ${tevrok_manifest_template}")
endif()
if(TEVROK_LEGAL_COPYRIGHT STREQUAL "")
  set(tevrok_copyright "版权所有 © ${TEVROK_COMPANY_NAME}")
else()
  set(tevrok_copyright "${TEVROK_LEGAL_COPYRIGHT}")
endif()

enable_language(RC)
find_program(TEVROK_RSVG_CONVERT rsvg-convert)
find_program(TEVROK_ICOTOOL icotool)
if(NOT TEVROK_RSVG_CONVERT OR NOT TEVROK_ICOTOOL)
  message(FATAL_ERROR "The Windows build makes its icon with rsvg-convert (librsvg2-bin) and icotool (icoutils): run scripts/setup")
endif()

set(tevrok_resources ${CMAKE_BINARY_DIR}/resources)
set(tevrok_icon ${tevrok_resources}/tevrok.ico)
# The sizes Explorer, the taskbar, the Start menu and the uninstall list ask for; 256 is kept
# as PNG inside the .ico, as Windows expects of that size.
set(tevrok_icon_sizes 16 24 32 48 64)
set(tevrok_icon_commands)
set(tevrok_icon_pngs)
foreach(size ${tevrok_icon_sizes} 256)
  list(APPEND tevrok_icon_commands COMMAND ${TEVROK_RSVG_CONVERT} -w ${size} -h ${size} -f png
       -o ${tevrok_resources}/tevrok-${size}.png ${PROJECT_SOURCE_DIR}/resources/tevrok.svg)
endforeach()
foreach(size ${tevrok_icon_sizes})
  list(APPEND tevrok_icon_pngs ${tevrok_resources}/tevrok-${size}.png)
endforeach()
add_custom_command(OUTPUT ${tevrok_icon}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${tevrok_resources}
  ${tevrok_icon_commands}
  COMMAND ${TEVROK_ICOTOOL} -c -o ${tevrok_icon} ${tevrok_icon_pngs} -r ${tevrok_resources}/tevrok-256.png
  DEPENDS ${PROJECT_SOURCE_DIR}/resources/tevrok.svg
  COMMENT "Rendering the program's icon"
  VERBATIM)
add_custom_target(tevrok_windows_icon DEPENDS ${tevrok_icon})

# A text as a resource script's string: quotes doubled.
function(tevrok_rc_string out text)
  string(REPLACE "\"" "\"\"" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Gives the program target its resources: TARGET, its file name and what it is.
function(tevrok_add_windows_resources target file_name description)
  get_filename_component(tevrok_rc_internal_name ${file_name} NAME_WE)
  set(tevrok_rc_file_name ${file_name})
  set(tevrok_rc_version4 "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
  set(tevrok_rc_icon ${tevrok_icon})
  set(tevrok_rc_manifest ${tevrok_resources}/${tevrok_rc_internal_name}.manifest)
  # The manifest is XML: the description goes in without markup characters.
  string(REGEX REPLACE "[<>&]" "" tevrok_rc_description "${description}（${TEVROK_EDITION_LABEL}）")
  configure_file(${tevrok_manifest_template} ${tevrok_rc_manifest} @ONLY)
  tevrok_rc_string(tevrok_rc_description "${tevrok_rc_description}")
  tevrok_rc_string(tevrok_rc_company "${TEVROK_COMPANY_NAME}")
  tevrok_rc_string(tevrok_rc_copyright "${tevrok_copyright}")
  set(rc ${tevrok_resources}/${tevrok_rc_internal_name}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/resources/windows/tevrok.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  # windres reports no dependencies of its own.
  set_source_files_properties(${rc} TARGET_DIRECTORY ${target} PROPERTIES OBJECT_DEPENDS
                              "${tevrok_icon};${tevrok_rc_manifest}")
  add_dependencies(${target} tevrok_windows_icon)
endfunction()

# The installer's script reads the same names, version and editions' names (scripts/windows/make-installer).
function(tevrok_write_installer_settings)
  set(lines
      "!define VERSION \"${PROJECT_VERSION}\""
      "!define VERSION4 \"${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0\""
      "!define PUBLISHER \"${TEVROK_COMPANY_NAME}\""
      "!define COPYRIGHT \"${tevrok_copyright}\""
      "!define HELP_URL \"${TEVROK_HELP_URL}\""
      "!define ABOUT_URL \"${TEVROK_ABOUT_URL}\""
      "!define ICON \"${tevrok_icon}\""
      "!define EDITION_LABEL_x64 \"${TEVROK_EDITION_LABEL_x64}\""
      "!define EDITION_LABEL_win7 \"${TEVROK_EDITION_LABEL_win7}\"")
  foreach(text "${TEVROK_COMPANY_NAME}" "${tevrok_copyright}" "${TEVROK_HELP_URL}" "${TEVROK_ABOUT_URL}")
    if(text MATCHES "[\"$`\\]")
      message(FATAL_ERROR "The installer cannot carry \"${text}\": no \", $, ` or \\ in the names and addresses")
    endif()
  endforeach()
  list(JOIN lines "\n" text)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/installer-settings.nsh CONTENT "${text}\n" @ONLY)
endfunction()
