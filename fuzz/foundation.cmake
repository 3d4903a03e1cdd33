# Two readers of outside input in the foundation layer under libFuzzer: the
# settings store's text form, and the XML document tree. The readers'
# sources are compiled into the targets so that the sanitizers and the
# coverage see them; the rest comes from the libraries.
get_target_property(foundation_registry_dir hlx_platform_registry SOURCE_DIR)
get_target_property(foundation_registry_sources hlx_platform_registry SOURCES)
list(TRANSFORM foundation_registry_sources PREPEND ${foundation_registry_dir}/)
hlx_fuzz_target(foundation_settings_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/foundation_settings.cpp ${foundation_registry_sources}
  LIBS hlx_platform_fs hlx_platform_text)

set(foundation_xml_dir ${CMAKE_SOURCE_DIR}/app/foundation)
hlx_fuzz_target(foundation_xml_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/foundation_xml.cpp
          ${foundation_xml_dir}/CUXmlDomDocumentNode.cpp ${foundation_xml_dir}/CUXmlDomNode.cpp
  LIBS hlx_foundation)
