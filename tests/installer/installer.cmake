# The installer test: the setup program built from installer/zarn.nsi with
# makensis around the built vis_zarn.dll, a stand-in for the player's
# winamp.exe, and libraries that claim an older, the same and a newer
# version than the plug-in's.
find_program(ZARN_MAKENSIS makensis)
if(NOT ZARN_MAKENSIS)
  message(WARNING "makensis not found (Debian's nsis): the installer test cannot run")
  set(ZARN_MAKENSIS makensis)
endif()
set(ZARN_SETUP ${CMAKE_BINARY_DIR}/installer/vis_zarn-${PROJECT_VERSION}-setup.exe)
# The setup program's editor of winamp.ini, which it carries.
add_executable(zarn_ini ${CMAKE_SOURCE_DIR}/installer/ini_tool.cpp)
target_link_options(zarn_ini PRIVATE -municode)
set_target_properties(zarn_ini PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/installer)
# What users run as Plugins\vis_zarn_uninstall.exe: the launcher in front of
# the NSIS uninstaller, which the setup program's joiner appends to it.
add_executable(zarn_uninstall WIN32 ${CMAKE_SOURCE_DIR}/installer/uninstall_launcher.cpp
                                    ${CMAKE_SOURCE_DIR}/installer/launcher_core.cpp
                                    ${CMAKE_SOURCE_DIR}/installer/whole_file.cpp
                                    ${CMAKE_SOURCE_DIR}/installer/uninstall_launcher.rc)
target_compile_options(zarn_uninstall PRIVATE -Os -fno-exceptions -fno-rtti)
target_link_options(zarn_uninstall PRIVATE -municode -s)
add_executable(zarn_join ${CMAKE_SOURCE_DIR}/installer/join_tool.cpp
                         ${CMAKE_SOURCE_DIR}/installer/launcher_core.cpp
                         ${CMAKE_SOURCE_DIR}/installer/whole_file.cpp)
target_compile_options(zarn_join PRIVATE -Os -fno-exceptions -fno-rtti)
target_link_options(zarn_join PRIVATE -municode -s)
set_target_properties(zarn_uninstall zarn_join PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/installer)
# The launcher's reading of its command line and of its own file, as plain
# functions.
target_sources(test_launcher PRIVATE ${CMAKE_SOURCE_DIR}/installer/launcher_core.cpp)
target_include_directories(test_launcher PRIVATE ${CMAKE_SOURCE_DIR}/installer)
file(GLOB ZARN_INSTALLER_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/installer/*)
add_custom_command(OUTPUT ${ZARN_SETUP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/installer
  COMMAND ${ZARN_MAKENSIS} -V2 -WX -DZARN_DLL=$<TARGET_FILE:vis_zarn>
          -DZARN_INI_TOOL=$<TARGET_FILE:zarn_ini>
          -DZARN_LAUNCHER=$<TARGET_FILE:zarn_uninstall> -DZARN_JOIN_TOOL=$<TARGET_FILE:zarn_join>
          -DZARN_OUTFILE=${ZARN_SETUP} ${CMAKE_SOURCE_DIR}/installer/zarn.nsi
  DEPENDS vis_zarn zarn_ini zarn_uninstall zarn_join ${ZARN_INSTALLER_SOURCES}
  COMMENT "makensis: ${ZARN_SETUP}" VERBATIM)
add_custom_target(zarn_setup DEPENDS ${ZARN_SETUP})

add_executable(zarn_standin_player WIN32 ${CMAKE_CURRENT_LIST_DIR}/fixture/standin_player.cpp)
set_target_properties(zarn_standin_player PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/installer)

# Older: one step down in the lowest place that allows it; newer: one up in
# the patch number; both compared word by word, as the installer does.
set(v ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR} ${PROJECT_VERSION_PATCH} 0)
if(PROJECT_VERSION_PATCH GREATER 0)
  math(EXPR p "${PROJECT_VERSION_PATCH} - 1")
  set(older ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR} ${p} 9)
elseif(PROJECT_VERSION_MINOR GREATER 0)
  math(EXPR m "${PROJECT_VERSION_MINOR} - 1")
  set(older ${PROJECT_VERSION_MAJOR} ${m} 9 9)
else()
  math(EXPR M "${PROJECT_VERSION_MAJOR} - 1")
  set(older ${M} 9 9 9)
endif()
math(EXPR p "${PROJECT_VERSION_PATCH} + 1")
set(newer ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR} ${p} 0)
foreach(kind older same newer)
  if(kind STREQUAL "same")
    set(numbers ${v})
  else()
    set(numbers ${${kind}})
  endif()
  list(GET numbers 0 n1)
  list(GET numbers 1 n2)
  list(GET numbers 2 n3)
  list(GET numbers 3 n4)
  add_library(vis_version_${kind} SHARED ${CMAKE_CURRENT_LIST_DIR}/fixture/version_dll.cpp
                                         ${CMAKE_CURRENT_LIST_DIR}/fixture/version_dll.rc)
  target_compile_definitions(vis_version_${kind} PRIVATE
    ZARN_FIXTURE_V1=${n1} ZARN_FIXTURE_V2=${n2} ZARN_FIXTURE_V3=${n3} ZARN_FIXTURE_V4=${n4})
  set_target_properties(vis_version_${kind} PROPERTIES PREFIX ""
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/installer)
  add_dependencies(test_installer vis_version_${kind})
  # As the installer writes a version: the fourth number only when not 0.
  if(n4 EQUAL 0)
    set(ZARN_VERSION_${kind} ${n1}.${n2}.${n3})
  else()
    set(ZARN_VERSION_${kind} ${n1}.${n2}.${n3}.${n4})
  endif()
endforeach()

target_compile_definitions(test_installer PRIVATE
  ZARN_PROJECT_VERSION="${PROJECT_VERSION}"
  ZARN_SETUP_NAME="installer/vis_zarn-${PROJECT_VERSION}-setup.exe"
  ZARN_VERSION_OLDER="${ZARN_VERSION_older}" ZARN_VERSION_NEWER="${ZARN_VERSION_newer}")
target_link_libraries(test_installer PRIVATE advapi32)
add_dependencies(test_installer zarn_setup zarn_standin_player zarn_demo)

# The full-disk row's file system, in the prefix's drive C.
set(ZARN_SMALL_FS ${CMAKE_BINARY_DIR}/wineprefix/drive_c/zarn_small_fs)
add_test(NAME installer_small_fs_mount
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/small_fs.sh mount ${ZARN_SMALL_FS})
add_test(NAME installer_small_fs_unmount
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/small_fs.sh unmount ${ZARN_SMALL_FS})
set_tests_properties(installer_small_fs_mount PROPERTIES FIXTURES_SETUP installer_small_fs)
set_tests_properties(installer_small_fs_unmount PROPERTIES FIXTURES_CLEANUP installer_small_fs)
set_tests_properties(installer PROPERTIES FIXTURES_REQUIRED installer_small_fs)
