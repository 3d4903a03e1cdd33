# The raw SDK stand-in's development of one 4K frame with every control at
# its default beside the same frame with brightness, ISO, sharpness and
# noise reduction all on, in the same run.
hlx_benchmark(krxsdk_develop_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/krxsdk_develop.cpp
  ${CMAKE_SOURCE_DIR}/outside/krxsdk/KrxDevelop.cpp ${CMAKE_SOURCE_DIR}/outside/krxsdk/KrxDetail.cpp
  ${CMAKE_SOURCE_DIR}/outside/krxsdk/KrxPack.cpp ${CMAKE_SOURCE_DIR}/outside/krxsdk/KrxRows.cpp
  LIBS hlx_krx_settings hlx_platform_sysinfo)
