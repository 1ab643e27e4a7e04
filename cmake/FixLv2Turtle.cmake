# Mends the Turtle that the framework's LV2 helper (JUCE 7.0.5) writes into the bundle, run after it
# on every build:  cmake -DBUNDLE=<dir.lv2> -DURI=<plug-in URI> -P FixLv2Turtle.cmake
#  - the plug-in carries doap:maintainer and doap:release, which belong to a doap:Project;
#  - foaf:mbox <> names the Turtle file itself as the maker's mail address;
#  - the UI lists ui:noUserResize (a feature, and wrong for a resizable window) as extension data
#    and opts:interface (extension data) as an optional feature;
#  - the program preset stores a state property that nothing declares.
# The switches' lv2:portProperty lines stay: hosts read them on patch parameters to show Off/On.
# A text that is no longer there is reported, not fatal: the metadata test judges the result.

if(NOT IS_DIRECTORY "${BUNDLE}" OR URI STREQUAL "")
    message(FATAL_ERROR "usage: cmake -DBUNDLE=<dir.lv2> -DURI=<uri> -P FixLv2Turtle.cmake")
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

qv_replace_in(dsp.ttl "<${URI}>\n\tui:ui <${URI}:UI> ;\n\ta lv2:Plugin ;\n"
              "<${URI}>\n\tui:ui <${URI}:UI> ;\n\ta lv2:Plugin , doap:Project ;\n")
qv_replace_in(dsp.ttl "\t\tfoaf:mbox <> ;\n" "")
qv_replace_in(ui.ttl "\t\topts:interface ,\n\t\tui:noUserResize ,\n\t\tui:resize ;\n"
              "\t\topts:interface ,\n\t\tui:resize ;\n")
qv_replace_in(ui.ttl "\tlv2:optionalFeature\n\t\tui:resize ,\n\t\topts:interface ,\n"
              "\tlv2:optionalFeature\n\t\tui:resize ,\n")

file(READ "${BUNDLE}/dsp.ttl" dsp)
string(FIND "${dsp}" "plug:Program\n" declared)
if(declared EQUAL -1)
    file(APPEND "${BUNDLE}/dsp.ttl"
         "\nplug:Program\n"
         "\ta rdf:Property ;\n"
         "\trdfs:label \"Program\" ;\n"
         "\trdfs:comment \"Index of the current program, kept in saved state.\" ;\n"
         "\trdfs:range xsd:int .\n")
endif()
