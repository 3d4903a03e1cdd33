# The clip side-car reader and writer under libFuzzer. The clip library's
# and the XML tree's sources are compiled into the target so that the
# sanitizers and the coverage see them. Seeds: side-cars the writer made,
# in corpus/clips_sidecar.
get_target_property(clips_dir hlx_clips SOURCE_DIR)
get_target_property(clips_sources hlx_clips SOURCES)
list(TRANSFORM clips_sources PREPEND ${clips_dir}/)
set(clips_xml_dir ${CMAKE_SOURCE_DIR}/app/foundation)
hlx_fuzz_target(clips_sidecar_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/clips_sidecar.cpp ${clips_sources}
          ${clips_xml_dir}/CUXmlDomDocumentNode.cpp ${clips_xml_dir}/CUXmlDomNode.cpp
  LIBS hlx_foundation hlx_mediainfo_records hlx_platform_fs hlx_platform_text)
