# The web release archive (`make dist`): the static folder that `make web`
# writes, packed as quorvanta-VERSION-web.zip with its SHA-256 file beside it,
# in the form CPack gives the other archives (one top folder of the archive's
# name; the digest, two blanks and the file name).
#
#   cmake -DWEB=dist/web -DOUT=dist -DWORK=build-web/pack -P packaging/WebArchive.cmake
#
# The Node.js launcher quorvanta-node stays out: everything in the archive is
# meant for a web host, which would serve it to browsers as it is, and a
# manager that runs the engine under Node.js builds it with `make web`.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/Version.cmake)
foreach(name WEB OUT WORK)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "WebArchive.cmake: -D${name}=... is missing")
  endif()
endforeach()
foreach(file quorvanta.js quorvanta.wasm quorvanta.worker.js)
  if(NOT EXISTS ${WEB}/${file})
    message(FATAL_ERROR "${WEB}/${file} is missing: run make web")
  endif()
endforeach()

set(top quorvanta-${QUORVANTA_VERSION}-web)
get_filename_component(OUT ${OUT} ABSOLUTE)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/${top} ${OUT})
file(COPY ${WEB}/ DESTINATION ${WORK}/${top} PATTERN quorvanta-node EXCLUDE)
file(REMOVE ${OUT}/${top}.zip ${OUT}/${top}.zip.sha256)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${OUT}/${top}.zip --format=zip ${top}
  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE packed)
if(NOT packed EQUAL 0)
  message(FATAL_ERROR "packing ${OUT}/${top}.zip failed")
endif()
file(SHA256 ${OUT}/${top}.zip digest)
file(WRITE ${OUT}/${top}.zip.sha256 "${digest}  ${top}.zip\n")
message(STATUS "Web archive: ${OUT}/${top}.zip")
