# Read by CPack for every generator: each package gets the layout its platform expects.
if(CPACK_GENERATOR STREQUAL "DEB")
    # Debian policy: the manual compressed, the license as a machine-readable copyright file, a
    # compressed changelog, and no second copy of the license.
    set(CPACK_COMPONENTS_ALL program manual_gzipped debian_documents)
else()
    set(CPACK_COMPONENTS_ALL program manual documents)
    set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON) # an archive unpacks into a folder of its own
endif()
