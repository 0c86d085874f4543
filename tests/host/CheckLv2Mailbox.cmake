# Fails unless the LV2 bundle's description gives the maintainer's mailbox as the URI EXPECTED.
file(READ "${BUNDLE}/dsp.ttl" description)
string(REGEX MATCHALL "foaf:mbox <[^>]*>" mailboxes "${description}")
if(NOT mailboxes STREQUAL "foaf:mbox <${EXPECTED}>")
    message(FATAL_ERROR "${BUNDLE}/dsp.ttl gives the mailbox as '${mailboxes}', expected <${EXPECTED}>")
endif()
message(STATUS "${mailboxes}")
