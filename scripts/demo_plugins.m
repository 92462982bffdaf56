% The demonstration of the plug-ins, run by scripts/demo.sh in GNU Octave
% with the plug-ins of the build script for users on the path: what Vexlen
% gives, how fast beside vecnorm and sqrt(sumsq) on this machine, its bits
% against the in-order loop written out below, what another summing order
% does to the bits, and Tornquil.
printf ('--- Vexlen: Euclidean norms along one dimension ---\n');
X = [3 4 0; 6 8 0; 5 12 84]
printf ('Vexlen(X), the norms of the columns:  %s\n', mat2str (Vexlen (X)));
printf ('Vexlen(X, 2), the norms of the rows:  %s\n', mat2str (Vexlen (X, 2)));
M = [-3 4 -0 -1e200];
printf ('Vexlen(M, 3) for M = [-3 4 -0 -1e200], beyond the dimensions, the magnitudes: %s\n', ...
        sprintf ('%g ', Vexlen (M, 3)));
printf ('  sqrt(sumsq(M, 3)) squares them instead:                                     %s\n', ...
        sprintf ('%g ', sqrt (sumsq (M, 3))));
printf ('Vexlen([1e154 1e154]) = %g: no scaling, the squares overflow (norm gives %g)\n', ...
        Vexlen ([1e154 1e154]), norm ([1e154 1e154]));

printf ('\n--- Speed on this machine: microseconds per call, the best of several ---\n');
rand ('seed', 7);
randn ('seed', 3);
shapes = {[1e7 1], 1, 'one long vector'
          [1000 10000], 1, 'the columns of a matrix'
          [1000 10000], 2, 'the rows of a matrix'
          [3e6 3], 2, '3e6 points in 3-D'
          [100 100 1000], 3, 'along the third dimension'
          [1000 100], 1, 'a matrix the caches hold'
          [64 64], 1, 'a small matrix'};
printf ('%-26s %-14s %4s %10s %13s %11s %9s %9s\n', '', 'X', 'Dim', 'Vexlen', ...
        'sqrt(sumsq)', 'vecnorm', 'sumsq/V', 'vecn/V');
for i = 1:rows (shapes)
  [extents, d, label] = shapes{i, :};
  A = rand (extents) - 0.5;
  calls = {@() Vexlen(A, d), @() sqrt(sumsq(A, d)), @() vecnorm(A, 2, d)};
  % Each method in 5 rounds of at least one call, the best round kept.
  per_round = max (1, round (2e5 / numel (A)));
  best = inf (1, 3);
  for round_k = 1:5
    for m = 1:3
      f = calls{m};
      tic;
      for r = 1:per_round
        y = f ();
      end
      best(m) = min (best(m), toc / per_round);
    end
  end
  us = best * 1e6;
  printf ('%-26s %-14s %4d %10.1f %13.1f %11.1f %9.2f %9.2f\n', label, ...
          strjoin (arrayfun (@num2str, extents, 'UniformOutput', false), 'x'), d, ...
          us(1), us(2), us(3), us(2) / us(1), us(3) / us(1));
end
clear A y calls f

printf ('\n--- The bits: the in-order loop, written out ---\n');
% What Vexlen computes along a dimension of extent 2 or more: the squares
% added in index order, each square and each sum a separate double
% operation, then the square root. Here for the rows of R (along dimension
% 2) and along the third dimension of B.
R = rand (1000, 50) - 0.5;
s = R(:, 1) .* R(:, 1);
for k = 2:columns (R)
  q = R(:, k) .* R(:, k);
  s = s + q;
end
loop_rows = sqrt (s);
B = rand (30, 40, 50) - 0.5;
s = B(:, :, 1) .* B(:, :, 1);
for k = 2:size (B, 3)
  q = B(:, :, k) .* B(:, :, k);
  s = s + q;
end
loop_third = sqrt (s);
same_bits = @(a, b) sum (typecast (a(:), 'uint64') == typecast (b(:), 'uint64'));
printf ('Vexlen(R, 2), R 1000x50: the same bits as the loop in %d of %d norms\n', ...
        same_bits (Vexlen (R, 2), loop_rows), numel (loop_rows));
printf ('Vexlen(B, 3), B 30x40x50: the same bits as the loop in %d of %d norms\n', ...
        same_bits (Vexlen (B, 3), loop_third), numel (loop_third));
printf ('sqrt(sumsq(R, 2)) on this host: the same bits as the loop in %d of %d norms\n', ...
        same_bits (sqrt (sumsq (R, 2)), loop_rows), numel (loop_rows));

printf ('\n--- Another summing order, other bits ---\n');
% The same squares added backward, and as two halves added together: the
% rounding of each addition depends on the sum so far, so the last bits
% move. A fixed order is what makes a result the same everywhere.
v = randn (1, 100000);
forward = Vexlen (v);
backward = Vexlen (fliplr (v));
sq = v .* v;
h = numel (sq) / 2;
s1 = sq(1);
for k = 2:h
  s1 = s1 + sq(k);
end
s2 = sq(h + 1);
for k = h + 2:numel (sq)
  s2 = s2 + sq(k);
end
halves = sqrt (s1 + s2);
ulps = @(a, b) abs (double (typecast (a, 'int64') - typecast (b, 'int64')));
printf ('norm of 1e5 values of randn, in index order (Vexlen(v)):   %s  %.17g\n', num2hex (forward), forward);
printf ('the same values backward (Vexlen(fliplr(v))):            %s  %.17g  %d ulp away\n', ...
        num2hex (backward), backward, ulps (backward, forward));
printf ('in two halves, added at the end:                         %s  %.17g  %d ulp away\n', ...
        num2hex (halves), halves, ulps (halves, forward));

printf ('\n--- Refusals ---\n');
try
  Vexlen (single ([3 4]));
catch err
  printf ('Vexlen(single([3 4])) fails: %s\n  %s\n', err.identifier, err.message);
end
printf ('  Vexlen(double(single([3 4]))) = %g\n', Vexlen (double (single ([3 4]))));

printf ('\n--- Tornquil: randomized block search for the largest dot product ---\n');
Pool = magic (6)
Probe = eye (6);
% Blocks of 2 columns, drawn from a list of 12 entries; the search stops at
% the first trial whose best dot product reaches 36, the largest entry.
% A seed factor of 0 makes the call reproducible.
blockList = repmat ([1 2 3], 1, 4);
[trials, block, member, best, probeColumn] = Tornquil (12, blockList, Pool, Probe, 36, 2, 0);
printf ('trials %d, block %d, member %d, best %g, probe column %d\n', ...
        trials, block, member, best, probeColumn);
printf ('the best pair is Pool column %d against Probe column %d\n', ...
        (block - 1) * 2 + member, probeColumn);

printf ('\n--- The self-check that ships with the plug-ins ---\n');
arbusk_check
