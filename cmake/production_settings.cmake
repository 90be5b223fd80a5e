# What a production build must be given: an update public key of its own (not the development key,
# whose secret nobody keeps) and an update origin over https.
#
# Included by the build, or run as a script:
#   cmake -DPUBKEY=<base64 of a minisign public-key file> -DORIGIN=<update origin> -P production_settings.cmake

set(JOTSPARK_DEVELOPMENT_PUBKEY_FILE "${CMAKE_CURRENT_LIST_DIR}/../tools/dev-services/update-keys/development.pub")

# The key line of a minisign public-key file given as base64, or "" when it is not one.
function(jotspark_minisign_key_line base64 out_var)
  set(${out_var} "" PARENT_SCOPE)
  if(base64 STREQUAL "" OR NOT base64 MATCHES "^[A-Za-z0-9+/]+=*$")
    return()
  endif()
  # Decoded through a pipe, not a file beside the build: checks of the same key may run at once.
  execute_process(COMMAND sh -c "printf '%s' \"$1\" | base64 -d" jotspark_minisign_key_line "${base64}"
    OUTPUT_VARIABLE decoded RESULT_VARIABLE failed ERROR_QUIET)
  if(failed)
    return()
  endif()
  # An Ed25519 public key: "RW" + base64 of the algorithm, key id and key (42 bytes, 56 characters).
  if(decoded MATCHES "^untrusted comment: [^\n]*\n(RW[A-Za-z0-9+/]+=*)\n?$")
    string(LENGTH "${CMAKE_MATCH_1}" length)
    if(length EQUAL 56)
      set(${out_var} "${CMAKE_MATCH_1}" PARENT_SCOPE)
    endif()
  endif()
endfunction()

# Sets `out_var` to the list of reasons why these settings cannot make a production build.
function(jotspark_production_settings_errors pubkey origin out_var)
  set(errors "")
  jotspark_minisign_key_line("${pubkey}" key_line)
  file(READ "${JOTSPARK_DEVELOPMENT_PUBKEY_FILE}" development_file)
  string(REGEX MATCH "\n(RW[A-Za-z0-9+/]+=*)" matched "${development_file}")
  set(development_key_line "${CMAKE_MATCH_1}")
  if(key_line STREQUAL "")
    list(APPEND errors "JOTSPARK_UPDATE_PUBKEY must be the base64 of a minisign public-key file")
  elseif(key_line STREQUAL development_key_line)
    list(APPEND errors "JOTSPARK_UPDATE_PUBKEY is the development key (a production build needs a key of its own)")
  endif()
  if(NOT origin MATCHES "^https://[^/?#]+$")
    list(APPEND errors "JOTSPARK_UPDATE_ORIGIN must be an https origin (https://host[:port]), not '${origin}'")
  endif()
  set(${out_var} "${errors}" PARENT_SCOPE)
endfunction()

function(jotspark_check_production_settings pubkey origin)
  jotspark_production_settings_errors("${pubkey}" "${origin}" errors)
  if(errors)
    list(JOIN errors "\n  " text)
    message(FATAL_ERROR "A production build refuses these settings:\n  ${text}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  jotspark_check_production_settings("${PUBKEY}" "${ORIGIN}")
  message(STATUS "the production settings hold")
endif()
