# What a fuzz target links besides lumarc_core, by target name, for the fuzz
# build and for the replay of its corpus in the test build.
set(LUMARC_FUZZ_LIBRARIES_fuzz_key_table lumarc_platform)
