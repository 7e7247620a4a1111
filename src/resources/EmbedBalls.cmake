# Writes BallPictures.h into the generated folder: the four 16x16 ball pictures of the
# test panel as byte arrays, so that the program needs no picture files for them.
set(_ball_header ${TARVIL_GENERATED_DIR}/BallPictures.h)
set(_ball_text "// Generated from src/resources/ball_*.png; do not edit.\n#pragma once\n\n")
foreach(_colour gray green red yellow)
    set(_png ${CMAKE_CURRENT_LIST_DIR}/ball_${_colour}.png)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_png})
    file(READ ${_png} _hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
    string(APPEND _ball_text "inline const unsigned char kBall_${_colour}[] = {${_bytes}};\n")
endforeach()
file(WRITE ${_ball_header}.tmp "${_ball_text}")
configure_file(${_ball_header}.tmp ${_ball_header} COPYONLY)
