# Each library sees only the include roots of itself and of what it links. The root is a folder in
# the build tree holding links to the library's source folders, so "core/..." and "app/..." stay the
# include prefixes while a core source that names an app header fails to compile.
function(tarnel_include_root target prefix)
    set(root ${CMAKE_BINARY_DIR}/include/${target})
    foreach(folder ${ARGN})
        get_filename_component(name ${folder} NAME)
        set(link ${root}/${prefix}/${name})
        if(prefix STREQUAL "")
            set(link ${root}/${name})
        endif()
        get_filename_component(parent ${link} DIRECTORY)
        file(MAKE_DIRECTORY ${parent})
        if(NOT EXISTS ${link})
            file(CREATE_LINK ${folder} ${link} SYMBOLIC)
        endif()
    endforeach()
    target_include_directories(${target} PUBLIC ${root})
endfunction()

# Sources of one or more folders, for a library's source list.
function(tarnel_sources out)
    set(files)
    foreach(folder ${ARGN})
        file(GLOB found CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.h)
        list(APPEND files ${found})
    endforeach()
    set(${out} ${files} PARENT_SCOPE)
endfunction()
