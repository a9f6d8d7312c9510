# The app: every screen and the shared app classes, built against the engine (the `platform`
# target of the build that includes this: the desktop's or the browser's), and its executable.
function(netball_add_app)
  file(GLOB_RECURSE APP_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/src/util/*.cpp ${CMAKE_SOURCE_DIR}/src/settings/*.cpp ${CMAKE_SOURCE_DIR}/src/audio/*.cpp
    ${CMAKE_SOURCE_DIR}/src/navigation/*.cpp ${CMAKE_SOURCE_DIR}/src/scoreboard/*.cpp
    ${CMAKE_SOURCE_DIR}/src/cointoss/*.cpp ${CMAKE_SOURCE_DIR}/src/position/*.cpp ${CMAKE_SOURCE_DIR}/src/history/*.cpp
    ${CMAKE_SOURCE_DIR}/src/app/*.cpp)
  list(FILTER APP_SOURCES EXCLUDE REGEX ".*/src/app/main\\.cpp$")
  add_library(app_core STATIC ${APP_SOURCES})
  target_link_libraries(app_core PUBLIC platform)
  add_executable(netball-scoreboard ${CMAKE_SOURCE_DIR}/src/app/main.cpp)
  target_link_libraries(netball-scoreboard PRIVATE app_core)
endfunction()
