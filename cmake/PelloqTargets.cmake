# Every library is the set of sources under its folder, so adding a unit never
# means editing a shared list. A layer with no sources yet is an interface
# target, so the arrows between layers hold from the start.
# `dirs` may name several folders (a list) that make one library.
function(pelloq_library name dirs)
  cmake_parse_arguments(ARG "" "" "PUBLIC;PRIVATE;INCLUDES" ${ARGN})
  set(patterns)
  foreach(dir IN LISTS dirs)
    list(APPEND patterns ${dir}/*.cpp ${dir}/*.h ${dir}/*.qrc)
  endforeach()
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${patterns})
  set(cpps ${all})
  list(FILTER cpps INCLUDE REGEX "\\.cpp$")
  set(includes ${PROJECT_SOURCE_DIR}/src ${ARG_INCLUDES})
  if(cpps)
    add_library(${name} STATIC ${all})
    target_include_directories(${name} PUBLIC ${includes})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${includes})
    target_link_libraries(${name} INTERFACE ${ARG_PUBLIC})
  endif()
endfunction()

# Precompiled headers: the Qt, Boost.JSON and QCoro headers nearly every unit
# includes, parsed once per target instead of once per file (a UI unit 7.4 s
# to 4.4 s of compiler time, a test unit 7.7 s to 3.7 s). Off for quick
# incremental work where the precompiled header itself would be rebuilt.
set(PELLOQ_PCH_CORE <QObject> <QString> <QStringList> <QByteArray> <QVariant> <QDateTime>
    <QTimer> <QPointer> <boost/json.hpp> <functional> <memory> <optional> <vector> <map>
    <string>)
set(PELLOQ_PCH_NETWORK <QNetworkReply> <qcoro/qcorotask.h> <qcoro/qcoronetworkreply.h>)
set(PELLOQ_PCH_WIDGETS <QWidget> <QLabel> <QPainter> <QBoxLayout> <QPushButton>
    <QToolButton> <QLineEdit> <QScrollArea> <QApplication>)
set(PELLOQ_PCH_TEST <QSignalSpy> <QTest> <gtest/gtest.h> <gmock/gmock.h>)

# pelloq_precompile(target [NETWORK] [WIDGETS] [TEST]): the core set plus the
# named ones; a target must link what the named sets need.
function(pelloq_precompile target)
  if(NOT PELLOQ_PCH)
    return()
  endif()
  cmake_parse_arguments(ARG "NETWORK;WIDGETS;TEST" "" "" ${ARGN})
  set(headers ${PELLOQ_PCH_CORE})
  if(ARG_NETWORK)
    list(APPEND headers ${PELLOQ_PCH_NETWORK})
  endif()
  if(ARG_WIDGETS)
    list(APPEND headers ${PELLOQ_PCH_WIDGETS})
  endif()
  if(ARG_TEST)
    list(APPEND headers ${PELLOQ_PCH_TEST})
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()
