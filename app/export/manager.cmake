# The export manager: one movie export job, file after file, over the
# exporters; its neighbours are reached through the small interfaces of
# VRExportManagerServices.h.
hlx_static_library(hlx_export_manager VRExportManager.cpp
  LIBS hlx_export_movie hlx_export_log hlx_clips hlx_moviekit hlx_platform_debug hlx_platform_text)

# The still export: one exporter per JPEG still and the thread that runs a
# list of them.
hlx_static_library(hlx_export_still VRStillImageExporter.cpp VRStillExportThread.cpp
  LIBS hlx_shell_core hlx_shell_export_size hlx_moviekit hlx_foundation PNXJPEGDLL HLXOptraDLL hlx_platform_fs hlx_platform_text)

if(HALVISTA_TESTS)
  hlx_test(export_manager_tests LABEL export SOURCES tests/manager/ExportManagerTest.cpp LIBS hlx_export_manager)
  # On the maker still of the fixtures, with the program's bindings.
  hlx_test(export_still_tests LABEL export SOURCES tests/still/StillExportTest.cpp
    LIBS hlx_export_still hlx_test_export_run)
  add_dependencies(export_still_tests ipTovinMXK mc_dec_avc mc_dec_hevc Klr32P HLXAutoCalib)
endif()

if(HALVISTA_TESTS AND TARGET export_harness)
  # The exporters' driver runs its movie jobs through the manager and
  # exports stills.
  target_sources(export_harness PRIVATE tests/manager/ManagerRun.cpp)
  target_link_libraries(export_harness PRIVATE hlx_export_manager hlx_export_still)
  add_dependencies(export_harness Klr32P HLXAutoCalib)
  # Whole jobs on the fixture clips and still, through the driver and in
  # the process.
  hlx_test(export_manager_run_tests LABEL export
    SOURCES tests/manager/ManagerRunTest.cpp tests/manager/ManagerRun.cpp
    LIBS hlx_export_manager hlx_export_still hlx_test_export_run)
  add_dependencies(export_manager_run_tests ipTovinMXK mc_dec_avc mc_dec_hevc Klr32P HLXAutoCalib export_harness)
endif()

if(HALVISTA_TESTS)
  # The manager's lock and the still thread's flags between threads, also
  # run under ThreadSanitizer.
  hlx_test(export_manager_tsan_tests LABEL "export;tsan" SOURCES tests/manager/tsan/ExportManagerThreadsTest.cpp
    LIBS hlx_export_manager)
  hlx_test(export_still_tsan_tests LABEL "export;tsan" SOURCES tests/still/tsan/StillThreadsTest.cpp
    LIBS hlx_export_still)
endif()

if(HALVISTA_TESTS AND TARGET export_harness)
  # Every format, image type, trimming type and size choice the dialogs
  # offer, through the driver, judged by the outside tools.
  hlx_test(export_matrix_tests LABEL export SOURCES tests/manager/ExportMatrixTest.cpp
    LIBS hlx_test_export_run hlx_shell_models hlx_krxsdk_table)
  add_dependencies(export_matrix_tests export_harness)
  if(TARGET GpuEncBridge)
    add_dependencies(export_matrix_tests GpuEncBridge)
  endif()
endif()
