// boxmend: checks, repairs, compacts and moves users' mail folders from the
// command line or a command file. Console program; the exit code is the
// number of the last numbered message issued.
#include <cstdio>

#include "boxmend/commands.h"
#include "boxmend/run_state.h"
#include "mailcore/engine/random/core_random.h"
#include "mailcore/store/formats/format_table.h"
#include "mailcore/store/formats/version2/version2_module.h"

int main(int argc, char** argv) {
    seed_random_from_clock();
    install_format_module(FORMAT_SLOT_VERSION2, fpv2_register, "");
    printf("BOXMEND - mail folder maintenance utility\n");
    printf("Checks, repairs, compacts and moves Tolvane mail folders.\n");
    fflush(stdout);
    if (argc < 2) {
        printf("\n");
        print_usage();
        return 0;
    }
    if (argv[1][0] != '-') return run_command_file(argv[1]);

    char message[kMessageBufferSize];
    int outcome = parse_command_line(argc - 1, argv + 1, message);
    if (outcome == -1 && message[0] && !boxmend_state().quiet)
        emit_message(kMessageOrdinary, "%s", message);
    else if (outcome == 0)
        print_usage();
    return boxmend_state().last_message;
}
