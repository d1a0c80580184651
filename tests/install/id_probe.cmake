# cmake -DVALUE=... -P id_probe.cmake: prints what the build makes of an id.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/build_ids.cmake)
set(QUARN_HOUSE_VENDOR_ID "${VALUE}")
quarn_hex_id(QUARN_HOUSE_VENDOR_ID)
message(STATUS "${QUARN_HOUSE_VENDOR_ID_HEX}")
