# Mends the Turtle that the framework's LV2 helper (JUCE 7.0.5) writes into the bundle, run after it
# on every build:  cmake -DBUNDLE=<dir.lv2> -DURI=<plug-in URI> -DMONO_URI=<mono URI> -P FixLv2Turtle.cmake
#  - the mono plug-in's description (dsp-mono.ttl, written by the library's entry point) gets its
#    own URI and name, and the manifest lists it;
#  - the plug-in is listed as a utility, like the VST3's Fx|Tools; doap:maintainer and doap:release
#    describe a doap:Project, so they move to a project node of their own (lv2:project);
#  - foaf:mbox <> names the Turtle file itself as the maker's mail address;
#  - the switches get the range atom:Bool, which hosts show as a switch, and the other parameters
#    their units (units:pc, units:db);
#  - the UI lists ui:noUserResize (a feature, and wrong for a resizable window) as extension data
#    and opts:interface (extension data) as an optional feature;
#  - the manifest offers the one unnamed program as a preset with an empty label: it is left out;
#  - the parameters become control input ports too (symbols: their ids), after the framework's
#    ports, with each parameter's label, range, default, unit or switch; the library's entry point
#    passes their values on. They are no longer patch:writable, so that hosts show each value once,
#    and the atom output port's symbol "out" becomes "notify".
# The switches' lv2:portProperty lines stay: hosts read them on patch parameters to show Off/On.
# A text that is no longer there is reported, not fatal: the metadata test judges the result.

if(NOT IS_DIRECTORY "${BUNDLE}" OR URI STREQUAL "" OR MONO_URI STREQUAL "")
    message(FATAL_ERROR "usage: cmake -DBUNDLE=<dir.lv2> -DURI=<uri> -DMONO_URI=<uri> -P FixLv2Turtle.cmake")
endif()

function(qv_replace_in file from to)
    file(READ "${BUNDLE}/${file}" text)
    string(FIND "${text}" "${from}" at)
    if(at EQUAL -1)
        message(WARNING "${file}: expected text not found, left as it is: ${from}")
        return()
    endif()
    string(REPLACE "${from}" "${to}" text "${text}")
    file(WRITE "${BUNDLE}/${file}" "${text}")
endfunction()

# Adds a line to a parameter's description, after its label, or changes the line that follows it.
function(qv_parameter_line file id after line)
    set(head "(plug:${id}\n\ta lv2:Parameter ;\n\trdfs:label \"[^\"]*\" ;\n)${after}")
    file(READ "${BUNDLE}/${file}" text)
    if(NOT text MATCHES "${head}")
        message(WARNING "${file}: parameter ${id} not found as expected, left as it is")
        return()
    endif()
    string(REGEX REPLACE "${head}" "\\1${line}" text "${text}")
    file(WRITE "${BUNDLE}/${file}" "${text}")
endfunction()

# The plug-in's description: class, project, mail address, switches and units.
function(qv_mend_description file)
    qv_replace_in(${file} "<${URI}>\n\tui:ui <${URI}:UI> ;\n\ta lv2:Plugin ;\n"
                  "<${URI}>\n\tui:ui <${URI}:UI> ;\n\ta lv2:Plugin , lv2:UtilityPlugin ;\n\tlv2:project plug:project ;\n")
    qv_replace_in(${file} "\t\tfoaf:mbox <> ;\n" "")

    file(READ "${BUNDLE}/${file}" dsp)
    if(NOT dsp MATCHES "\nplug:project\n")
        string(REGEX MATCH "\tdoap:maintainer \\[[^]]*\\] ;\n\tdoap:release \\[[^]]*\\] ;\n" project "${dsp}")
        string(REGEX MATCH "\tdoap:name \"[^\"]*\" ;\n" name "${dsp}")
        if(project STREQUAL "" OR name STREQUAL "")
            message(WARNING "${file}: no maintainer and release found, left as they are")
        else()
            string(REPLACE "${project}" "" dsp "${dsp}")
            string(APPEND dsp "\nplug:project\n\ta doap:Project ;\n${name}${project}\t.\n")
            file(WRITE "${BUNDLE}/${file}" "${dsp}")
        endif()
    endif()

    foreach(id echo noise clarity deess punch)
        qv_parameter_line(${file} ${id} "" "\tunits:unit units:pc ;\n")
    endforeach()
    qv_parameter_line(${file} out "" "\tunits:unit units:db ;\n")
    foreach(id leveler power)
        qv_parameter_line(${file} ${id} "\trdfs:range atom:Float ;\n" "\trdfs:range atom:Bool ;\n")
    endforeach()
endfunction()

# The parameter `id`'s description in `text`, up to the blank line after it.
function(qv_parameter_block text id out)
    string(FIND "${text}" "\nplug:${id}\n\ta lv2:Parameter ;" at)
    if(at EQUAL -1)
        set(${out} "" PARENT_SCOPE)
        return()
    endif()
    string(SUBSTRING "${text}" ${at} -1 rest)
    string(FIND "${rest}" "\n\n" end)
    string(SUBSTRING "${rest}" 0 ${end} block)
    set(${out} "${block}" PARENT_SCOPE)
endfunction()

# One control input port per parameter, after the framework's ports. The framework's atom output
# port is renamed from "out", the Output parameter's id, to "notify".
function(qv_add_control_ports file)
    file(READ "${BUNDLE}/${file}" text)
    if(text MATCHES "lv2:symbol \"echo\"")
        return()
    endif()
    string(REPLACE "\t\tlv2:symbol \"out\" ;\n\t\tlv2:name \"Out\" ;\n"
                   "\t\tlv2:symbol \"notify\" ;\n\t\tlv2:name \"Notify\" ;\n" text "${text}")
    string(REGEX MATCHALL "lv2:index [0-9]+" indices "${text}")
    set(index 0)
    foreach(entry IN LISTS indices)
        string(REGEX REPLACE "lv2:index " "" number "${entry}")
        if(number GREATER_EQUAL index)
            math(EXPR index "${number} + 1")
        endif()
    endforeach()
    set(ports "")
    foreach(id echo noise clarity deess punch leveler out power)
        qv_parameter_block("${text}" ${id} block)
        if(block STREQUAL "")
            message(WARNING "${file}: parameter ${id} not found, no control ports added")
            return()
        endif()
        string(REGEX MATCH "rdfs:label \"([^\"]*)\"" _ "${block}")
        set(label "${CMAKE_MATCH_1}")
        set(port "\t] , [\n\t\ta lv2:InputPort , lv2:ControlPort ;\n\t\tlv2:index ${index} ;\n")
        string(APPEND port "\t\tlv2:symbol \"${id}\" ;\n\t\tlv2:name \"${label}\" ;\n")
        foreach(bound default minimum maximum)
            string(REGEX MATCH "lv2:${bound} ([-0-9.]+)" _ "${block}")
            string(APPEND port "\t\tlv2:${bound} ${CMAKE_MATCH_1} ;\n")
        endforeach()
        if(block MATCHES "units:unit (units:[a-z]+)")
            string(APPEND port "\t\tunits:unit ${CMAKE_MATCH_1} ;\n")
        endif()
        if(block MATCHES "rdfs:range atom:Bool")
            string(APPEND port "\t\tlv2:portProperty lv2:toggled , lv2:enumeration , lv2:integer ;\n")
            string(APPEND port "\t\tlv2:scalePoint [ rdfs:label \"Off\" ; rdf:value 0 ] ,\n")
            string(APPEND port "\t\t\t[ rdfs:label \"On\" ; rdf:value 1 ] ;\n")
        endif()
        string(APPEND ports "${port}")
        math(EXPR index "${index} + 1")
    endforeach()
    set(end "\t] ;\n\topts:supportedOption")
    string(FIND "${text}" "${end}" at)
    if(at EQUAL -1)
        message(WARNING "${file}: the end of the port list not found, no control ports added")
        return()
    endif()
    string(REPLACE "${end}" "${ports}${end}" text "${text}")
    string(REGEX REPLACE "\tpatch:writable\n(\t\tplug:[a-z]+ [,;]\n)+" "" text "${text}")
    file(WRITE "${BUNDLE}/${file}" "${text}")
endfunction()

qv_mend_description(dsp.ttl)
qv_add_control_ports(dsp.ttl)
if(EXISTS "${BUNDLE}/dsp-mono.ttl")
    qv_mend_description(dsp-mono.ttl)
    qv_add_control_ports(dsp-mono.ttl)
    qv_replace_in(dsp-mono.ttl "<${URI}>\n\tui:ui" "<${MONO_URI}>\n\tui:ui")
    qv_replace_in(dsp-mono.ttl "\tlv2:project plug:project ;\n\tdoap:name \"Quillon Voice\" ;\n"
                  "\tlv2:project plug:project ;\n\tdoap:name \"Quillon Voice (Mono)\" ;\n")
    file(READ "${BUNDLE}/manifest.ttl" manifest)
    string(FIND "${manifest}" "<${MONO_URI}>" listed)
    if(listed EQUAL -1)
        file(APPEND "${BUNDLE}/manifest.ttl"
             "\n<${MONO_URI}>\n\ta lv2:Plugin ;\n\tlv2:binary <libQuillonVoice.so> ;\n\trdfs:seeAlso <dsp-mono.ttl> .\n")
    endif()
else()
    message(WARNING "dsp-mono.ttl is missing: the bundle has no mono plug-in")
endif()

qv_replace_in(ui.ttl "\t\topts:interface ,\n\t\tui:noUserResize ,\n\t\tui:resize ;\n"
              "\t\topts:interface ,\n\t\tui:resize ;\n")
qv_replace_in(ui.ttl "\tlv2:optionalFeature\n\t\tui:resize ,\n\t\topts:interface ,\n"
              "\tlv2:optionalFeature\n\t\tui:resize ,\n")

file(READ "${BUNDLE}/manifest.ttl" manifest)
string(REGEX REPLACE "<${URI}:preset[0-9]+>\n\ta pset:Preset ;\n(\t[^\n]*\n)*\n?" "" manifest "${manifest}")
file(WRITE "${BUNDLE}/manifest.ttl" "${manifest}")
