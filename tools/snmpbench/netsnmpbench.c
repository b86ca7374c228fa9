/* The same codec measure with net-snmp's library, for comparison only: encode a 32-name
 * GetRequest (PDU, bindings, message) and decode the 32-binding response. Built natively by
 * run.sh against libsnmp-dev. */
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* Monotonic time, so a change of the system clock during a run cannot distort the rate. */
static double Seconds(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: netsnmpbench RESPONSE.hex SECONDS\n");
        return 2;
    }
    FILE* f = fopen(argv[1], "r");
    if (!f) return 1;
    u_char response[4096];
    size_t length = 0;
    unsigned v;
    /* Each pair of hex digits becomes one byte, with white space between pairs skipped: "30 82"
       gives 0x30, 0x82. Reading stops at the first text that is not hex or at 4096 bytes. */
    while (length < sizeof response && fscanf(f, "%2x", &v) == 1)
        response[length++] = (u_char)v;
    fclose(f);
    double seconds = atof(argv[2]);

    /* Must precede init_snmp, which would otherwise read the machine's configuration files. */
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
    init_snmp("netsnmpbench");
    /* The session is never opened: it only supplies version and community to the build and parse
       calls, and no packet is sent. */
    netsnmp_session session;
    snmp_sess_init(&session);
    session.version = SNMP_VERSION_1;
    session.community = (u_char*)"public";
    session.community_len = 6;

    oid names[32][MAX_OID_LEN];
    size_t nameLength[32];
    for (int i = 0; i < 32; i++) {
        char text[64];
        snprintf(text, sizeof text, ".1.3.6.1.2.1.2.2.1.10.%d", i + 1);
        /* read_objid takes the array's room here and replaces it with the number of parts read, 11
           for these names, so it is set again for each name. */
        nameLength[i] = MAX_OID_LEN;
        read_objid(text, names[i], &nameLength[i]);
    }
    size_t room = 4096;
    /* Allocated with malloc because snmp_build may enlarge the buffer, changing both packet and
       room through their addresses. */
    u_char* packet = malloc(room);
    long rounds = 0, check = 0;
    double start = Seconds(), end = start + seconds, now;
    do {
        /* The clock is read once per 1000 rounds so that its cost hardly counts. The run can
           overshoot its end by part of a batch, which is why the rate divides by the time really
           elapsed. */
        for (int k = 0; k < 1000; k++) {
            netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GET);
            pdu->reqid = rounds + k;
            pdu->version = SNMP_VERSION_1;
            for (int i = 0; i < 32; i++)
                snmp_add_null_var(pdu, names[i], nameLength[i]);
            size_t offset = 0;
            if (snmp_build(&packet, &room, &offset, &session, pdu) != 0) {
                fprintf(stderr, "snmp_build failed: %s\n", snmp_api_errstring(snmp_errno));
                return 1;
            }
            /* Sums the encoded lengths and, below, the decoded types, so that the printed result
               depends on both halves of the work. */
            check += (long)offset;
            snmp_free_pdu(pdu);

            netsnmp_pdu* answer = snmp_pdu_create(0);
            if (snmp_parse(NULL, &session, answer, response, length) != 0) {
                fprintf(stderr, "snmp_parse failed\n");
                return 1;
            }
            for (netsnmp_variable_list* var = answer->variables; var; var = var->next_variable)
                check += var->type;
            snmp_free_pdu(answer);
        }
        rounds += 1000;
    } while ((now = Seconds()) < end);
    printf("net-snmp codec: %.0f GetRequest encodes + response decodes per second (32 names; "
           "check %ld)\n",
           rounds / (now - start), check % 1000);
    return 0;
}
