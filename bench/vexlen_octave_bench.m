% Vexlen against Octave's own sqrt(sumsq(X, d)) in the same run, on the
% shapes users call it on. Prints the time of each and their ratio.
%   octave-cli --no-history --eval "addpath('build/release/mex'); run('bench/vexlen_octave_bench.m')"
shapes = {[1e6 1], 1; [1000 1000], 1; [1000 1000], 2; [3 333333], 1;
          [333333 3], 2; [100 100 100], 2; [100 100 100], 3; [10000 8], 2;
          [75000 14], 2; [20 50000], 1; [2 8 4096], 2; [5 20 655], 2;
          [4 20], 2; [3 1], 1};
printf ('%-16s %4s %12s %12s %8s\n', 'shape', 'dim', 'Vexlen (us)', 'sumsq (us)', 'ratio');
for i = 1:rows (shapes)
  x = randn (shapes{i, 1});
  d = shapes{i, 2};
  reps = min (20000, max (3, round (2e7 / numel (x))));
  best = [Inf Inf];
  for round_ = 1:5
    tic; for r = 1:reps, y = Vexlen (x, d); end; best(1) = min (best(1), toc / reps);
    tic; for r = 1:reps, z = sqrt (sumsq (x, d)); end; best(2) = min (best(2), toc / reps);
  end
  assert (isequal (typecast (y(:), 'uint64'), typecast (z(:), 'uint64')));
  printf ('%-16s %4d %12.1f %12.1f %8.2f\n', mat2str (shapes{i, 1}), d, 1e6 * best, best(2) / best(1));
end
