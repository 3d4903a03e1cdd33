# Arbitrary bytes through the stabilisation side-car reader: as a whole
# side-car, and as a deciphered body behind a valid header so that the
# section walk and the record checks see the input too. The reader's
# sources are compiled into the target so that the sanitizers and the
# coverage see them.
set(mediainfo_sidecar_dir ${CMAKE_SOURCE_DIR}/libs/mediainfo/sidecar)
hlx_fuzz_target(mediainfo_sidecar_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mediainfo_sidecar.cpp
          ${mediainfo_sidecar_dir}/HLXLibCryptedFileReader.cpp ${mediainfo_sidecar_dir}/HLXCrypt.cpp
          ${mediainfo_sidecar_dir}/SidecarCipher.cpp ${mediainfo_sidecar_dir}/StabParamSidecar.cpp
  LIBS hlx_mediainfo_tables hlx_foundation hlx_platform_crypto hlx_platform_registry hlx_platform_text)
