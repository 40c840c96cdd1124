// Lists a new-mail directory of 10,000 and of 50,000 .CNM files, first
// without newmail.cac (every file parsed) and then with the cache the first
// listing's close wrote (no file read), and prints the figures. A program
// that prints figures, not a test.
//
//   new_mail_listing_bench [--corpus DIR] [--keep] [--folder DIR]
//
// Messages are small synthetic ones unless --corpus names a folder of
// messages (for instance the ham/ folder written by the shared corpus
// generator), whose files are then used in turn.
//
// --folder DIR lists DIR\nmbench-<count> and writes only the message files
// missing there, and keeps them. Creating a file in a folder of tens of
// thousands costs a scan of the folder under Wine (names are looked up
// without regard to case), so writing 50,000 files takes far longer than
// listing them; with --folder they can be written once, or by other means,
// and listed many times. Each listing without the cache starts by removing
// the folder's newmail.cac.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mailcore/engine/lists/dlist.h"
#include "mailcore/store/formats/new_mail/new_mail_cache.h"
#include "mailcore/store/formats/new_mail/new_mail_module.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

std::vector<std::string> load_corpus(const std::string& folder) {
    std::vector<std::string> messages;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return messages;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        std::string path = folder + "\\" + found.cFileName;
        if (FILE* f = fopen(path.c_str(), "rb")) {
            std::string bytes;
            char buffer[8192];
            for (size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
            fclose(f);
            messages.push_back(bytes);
        }
    } while (FindNextFileA(h, &found));
    FindClose(h);
    return messages;
}

std::string synthetic_message(int n) {
    char header[512];
    snprintf(header, sizeof header,
             "Return-Path: <sender%d@far.example>\r\nReceived: from far.example by test.example; "
             "Wed, 16 Dec 2026 09:%02d:%02d +0100\r\nFrom: Sender %d <sender%d@far.example>\r\n"
             "To: info@test.example\r\nSubject: Report number %d for the quarter\r\n"
             "Date: Wed, 16 Dec 2026 09:%02d:%02d +0100\r\nMessage-ID: <%d@far.example>\r\n"
             "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n",
             n, n % 60, n % 59, n, n, n, n % 60, n % 59, n);
    std::string text = header;
    for (int line = 0; line < 20; ++line) text += "The figures of this quarter are in line with the plan.\r\n";
    return text;
}

bool file_exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool write_messages(const std::string& folder, int count, const std::vector<std::string>& corpus) {
    for (int i = 0; i < count; ++i) {
        char name[32];
        snprintf(name, sizeof name, "\\B%07d.CNM", i);
        if (file_exists(folder + name)) continue;
        const std::string bytes = corpus.empty() ? synthetic_message(i) : corpus[i % corpus.size()];
        FILE* f = fopen((folder + name).c_str(), "wb");
        if (!f) return false;
        bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        if (fclose(f) != 0 || !ok) return false;
    }
    return true;
}

struct listing {
    int found = 0;
    double seconds = 0;
};

listing list_all(const format_module& module, void* instance, folder_record* folder, bool keep) {
    listing result;
    message_summary summary;
    void* search = nullptr;
    clock_type::time_point start = clock_type::now();
    for (int16_t more = module.find_first_message(instance, 0, folder, &summary, &search); more > 0;
         more = module.find_next_message(instance, 0, folder, &summary, search)) {
        ++result.found;
        if (keep) dlist_append(folder->summaries, &summary, 1);
    }
    module.end_finding_messages(instance, &search);
    result.seconds = seconds_since(start);
    return result;
}

void remove_folder(const std::string& folder) {
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileA((folder + "\\" + found.cFileName).c_str());
        } while (FindNextFileA(h, &found));
        FindClose(h);
    }
    RemoveDirectoryA(folder.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    std::string corpus_folder, work_folder;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--corpus") == 0 && i + 1 < argc) corpus_folder = argv[++i];
        else if (strcmp(argv[i], "--keep") == 0) keep = true;
        else if (strcmp(argv[i], "--folder") == 0 && i + 1 < argc) work_folder = argv[++i];
    }
    if (!work_folder.empty()) keep = true;
    std::vector<std::string> corpus;
    if (!corpus_folder.empty()) {
        corpus = load_corpus(corpus_folder);
        if (corpus.empty()) {
            fprintf(stderr, "no messages in %s\n", corpus_folder.c_str());
            return 1;
        }
    }
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    printf("new-mail listing (%s messages)\n", corpus.empty() ? "synthetic 1.6 KB" : "corpus");
    printf("%8s %14s %14s %14s %12s %12s\n", "files", "without cache", "write cache", "with cache", "us/file cold",
           "us/file cache");
    const int counts[] = {10000, 50000};
    double cached_seconds[2] = {0, 0}, cold_seconds[2] = {0, 0};
    for (int round = 0; round < 2; ++round) {
        const int count = counts[round];
        char folder_name[MAX_PATH];
        if (work_folder.empty())
            snprintf(folder_name, sizeof folder_name, "%snmbench-%lu-%d", temp, GetCurrentProcessId(), count);
        else
            snprintf(folder_name, sizeof folder_name, "%s\\nmbench-%d", work_folder.c_str(), count);
        std::string folder = folder_name;
        CreateDirectoryA(folder.c_str(), nullptr);
        DeleteFileA((folder + "\\" + kNewMailCacheName).c_str());
        if (!write_messages(folder, count, corpus)) {
            fprintf(stderr, "cannot write the messages into %s\n", folder.c_str());
            return 1;
        }
        format_module module{};
        void* instance = nullptr;
        fpln_register(nullptr, &module, folder.c_str(), 0, &instance);
        folder_record record{};
        dlist_init(&record.summary_list, sizeof(message_summary), LIST_COPY_BLOCK, 0);
        record.summaries = &record.summary_list;

        listing cold = list_all(module, instance, &record, true);
        clock_type::time_point start = clock_type::now();
        module.close_folder(instance, &record);
        double write_seconds = seconds_since(start);
        listing cached = list_all(module, instance, &record, false);
        if (cold.found != count || cached.found != count)
            fprintf(stderr, "listed %d and %d of %d files\n", cold.found, cached.found, count);
        printf("%8d %13.3fs %13.3fs %13.3fs %12.1f %12.1f\n", count, cold.seconds, write_seconds, cached.seconds,
               cold.seconds * 1e6 / count, cached.seconds * 1e6 / count);
        cold_seconds[round] = cold.seconds;
        cached_seconds[round] = cached.seconds;
        dlist_clear(&record.summary_list);
        module.release_instance(instance);
        if (!keep) remove_folder(folder);
    }
    // Linear growth shows as a ratio near the ratio of the counts.
    printf("%d files took %.2f times as long as %d without the cache, %.2f times with it (count ratio %.0f)\n",
           counts[1], cold_seconds[1] / cold_seconds[0], counts[0], cached_seconds[1] / cached_seconds[0],
           static_cast<double>(counts[1]) / counts[0]);
    return 0;
}
