# Read by CPack before it packages: the package installs into
# CPACK_PACKAGING_INSTALL_PREFIX, and the programs in it name their files
# (the set-up guide) under the prefix their build was configured for. The
# two must be the same, or the package would point its users to files it
# does not have.
if(NOT CPACK_KELVANTO_BUILT_PREFIX STREQUAL CPACK_PACKAGING_INSTALL_PREFIX)
    message(FATAL_ERROR "This build is configured for ${CPACK_KELVANTO_BUILT_PREFIX}, "
        "the package installs into ${CPACK_PACKAGING_INSTALL_PREFIX}: configure the build with "
        "-DCMAKE_INSTALL_PREFIX=${CPACK_PACKAGING_INSTALL_PREFIX} to make the package.")
endif()
