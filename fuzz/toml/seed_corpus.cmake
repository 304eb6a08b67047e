# Copies the suite's TOML 1.1.0 cases into a flat seed corpus folder.
# cmake -DSUITE=<toml-test folder> -DOUT=<corpus folder> -P seed_corpus.cmake
file(MAKE_DIRECTORY ${OUT})
file(STRINGS ${SUITE}/tests/files-toml-1.1.0 cases REGEX "\\.toml$")
foreach(case ${cases})
  string(REPLACE "/" "_" flat ${case})
  file(COPY_FILE ${SUITE}/tests/${case} ${OUT}/${flat} ONLY_IF_DIFFERENT)
endforeach()
