"""The stopwatch of the benchmark, for Python 2 and 3."""
import timeit


def median_ms(job, prepare=lambda: None, runs=15):
    """The median time of `job(prepare())`. Freeing its result counts; preparing does not."""
    times = []
    for _ in range(runs):
        argument = prepare()
        start = timeit.default_timer()
        job(argument)
        times.append(timeit.default_timer() - start)
    return 1000 * sorted(times)[runs // 2]
