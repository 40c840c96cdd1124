// When a job that could not be finished is tried again.
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/engine/queue/queue_settings.h"

namespace {
// Percentages of the retry period for retry counts 0-9, 10-19, ... 90 and more.
const int32_t STRETCH[10] = {100, 150, 200, 250, 300, 350, 400, 500, 600, 700};
}

int32_t retry_delay_seconds(int32_t retries) {
    const queue_settings& settings = current_queue_settings();
    if (settings.retry_mode != 1) return settings.retry_period;
    int32_t step = retries < 0 ? 0 : retries / 10;
    if (step > 9) step = 9;
    return settings.retry_period * STRETCH[step] / 100;
}

void set_next_attempt(job_record* job) {
    if (!job) return;
    packed_date next;
    get_packed_date(&next);
    add_seconds_to_packed_date(&next, retry_delay_seconds(job->retries));
    job->next_attempt = next;
}
