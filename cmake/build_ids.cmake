# The maker's USB ids are compiled into the library as numbers. A value the
# compiler would read differently from what was meant (12345 as a 16-bit id,
# 0x1234 pasted behind another 0x) must stop the configuration, not the build
# half an hour later, and never yield a library that matches the wrong drives.
#
# quarn_hex_id(VAR): VAR holds one to four hexadecimal digits, with or without
# 0x/0X, in either case. Sets VAR_HEX to the four lower-case digits.
function(quarn_hex_id var)
  set(value "${${var}}")
  if(NOT value MATCHES "^(0[xX])?([0-9a-fA-F]([0-9a-fA-F]([0-9a-fA-F][0-9a-fA-F]?)?)?)$")
    message(FATAL_ERROR
      "${var} is \"${value}\": it takes a USB id of one to four hexadecimal digits, "
      "with or without 0x (for example -D${var}=abcd or -D${var}=0xabcd)")
  endif()
  string(TOLOWER "${CMAKE_MATCH_2}" digits)
  string(LENGTH "${digits}" length)
  while(length LESS 4)
    string(PREPEND digits "0")
    math(EXPR length "${length} + 1")
  endwhile()
  set(${var}_HEX "${digits}" PARENT_SCOPE)
endfunction()
