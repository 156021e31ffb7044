# Install rules of the desktop application, the hook program and their
# desktop files; CPack builds the Debian package from the same rules.
#   bin/vesh-agent
#   libexec/vesh-agent/veshagent-hook        (what the agents' hooks name)
#   bin/veshagent-hook -> ../libexec/vesh-agent/veshagent-hook
#   share/applications/vesh-agent.desktop    (also the veshagent: URL handler)
#   share/icons/hicolor/scalable/apps/vesh-agent.svg
#   share/doc/vesh-agent/{README.md,copyright}
set(VESH_HOOK_INSTALL_DIR ${CMAKE_INSTALL_LIBEXECDIR}/vesh-agent)

install(TARGETS vesh-agent RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS veshagent-hook RUNTIME DESTINATION ${VESH_HOOK_INSTALL_DIR})

# A relative link, so that the tree works wherever it is unpacked.
set(hook_link ${CMAKE_CURRENT_BINARY_DIR}/install/veshagent-hook)
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/install)
file(REMOVE ${hook_link})
file(CREATE_LINK ${VESH_HOOK_FROM_PROGRAM} ${hook_link} SYMBOLIC)
install(FILES ${hook_link} DESTINATION ${CMAKE_INSTALL_BINDIR})

install(CODE "
  set(VESH_DESKTOP_TEMPLATE \"${PROJECT_SOURCE_DIR}/packaging/vesh-agent.desktop.in\")
  set(VESH_INSTALL_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(VESH_INSTALL_DATADIR \"${CMAKE_INSTALL_DATADIR}\")")
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/VeshDesktopFile.cmake)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/vesh-agent.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vesh-agent)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vesh-agent RENAME copyright)

include(${PROJECT_SOURCE_DIR}/cmake/VeshPackage.cmake)
