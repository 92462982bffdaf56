%TORNQUIL  Randomized search of pool blocks for the largest dot product.
%   [Trials, Block, Member, Best, ProbeColumn] = ...
%       Tornquil(TrialLimit, BlockList, Pool, Probe, Target, BlockSize, SeedFactor)
%
%   Runs randomized trials. Each trial draws one entry of BlockList, a block
%   number D (counted from 1), takes the block of BlockSize consecutive
%   columns of Pool that starts at column (D-1)*fix(BlockSize)+1, and finds
%   the pair of one block column and one column of Probe whose dot product
%   is largest. The trials stop after the first trial whose largest dot
%   product exceeds Target - 1 (for whole numbers: reaches Target), or when
%   fix(TrialLimit) trials have run.
%
%   Inputs, all full real double arrays:
%     TrialLimit  the most trials to run; only its first element is read
%                 and it is truncated toward zero. Below 1: no trial runs
%                 (0 gives Trials 0). NaN, Inf, -Inf and values whose
%                 truncation lies outside -2^31 to 2^31-1 are refused.
%     BlockList   candidate block numbers; a trial reads one of its first
%                 fix(TrialLimit) entries, truncated toward zero.
%     Pool        the pool matrix, M rows.
%     Probe       the probe matrix; it must have M rows as well.
%   Pool and Probe must each have fewer than 2^31 rows and fewer than 2^31
%   columns (for an N-D array, the product of the extents past the first).
%     Target      the target level; only its first element is read.
%     BlockSize   G, the columns per block; only its first element is read.
%                 A fractional G above 1 gives blocks of fix(G)+1 columns
%                 that start fix(G) columns apart. G of 0, below 0 or NaN
%                 scans nothing.
%     SeedFactor  only its first element is read; see Seeding below.
%   Inputs after the seventh are ignored.
%
%   Outputs, each a 1x1 double; only those requested are returned:
%     Trials       the number of trials run
%     Block        the block number drawn in the last trial
%     Member       the position (from 1) of the best pool column in the block
%     Best         the largest dot product of the last trial, or
%                  -2147483648 when no pair was above that value
%     ProbeColumn  the probe column (from 1) of the best pair
%   Block, Member, Best and ProbeColumn describe the last trial only. When
%   no trial runs they are 0, 1, -2147483648 and 1.
%
%   Ties: among equal largest dot products the first in scan order wins:
%   the lowest probe column, and within it the lowest member. A NaN dot
%   product never wins. Each dot product adds its products in increasing
%   row order in one chain of double operations.
%
%   Seeding: every call seeds its generator (the standard Mersenne Twister,
%   mt19937, each draw shifted right by one bit) with fix(t * SeedFactor)
%   modulo 2^32, where t is the wall clock in whole seconds since 1970.
%   A product that is NaN or beyond the 64-bit range seeds 0. A SeedFactor
%   of 0 therefore makes a call reproducible: the same inputs select the
%   same blocks on every host and platform. With SeedFactor 1 the seed
%   changes once a second.
%
%   Errors: Arbusk:Tornquil:BadNInput (fewer than 7 inputs),
%   Arbusk:Tornquil:BadNOutput (more than 5 outputs),
%   Arbusk:Tornquil:BadTypeInputK (input K not a full real double array),
%   Arbusk:Tornquil:BadSizeInputK (input 1, 5, 6 or 7 empty; a Pool (K = 3)
%   or Probe (K = 4) with 2^31 or more rows or columns; a block list
%   shorter than fix(TrialLimit); a probe matrix whose rows differ from the
%   pool's), Arbusk:Tornquil:BadValueInput1 (a TrialLimit that is NaN or
%   whose truncation lies outside -2^31 to 2^31-1),
%   Arbusk:Tornquil:BadValueInput2 (a block list entry whose block reaches
%   outside the pool matrix).
%
%   Examples: against the identity, each dot product is one entry of Pool.
%   Blocks of 2 columns: block 1 is columns 1 and 2, and its column 2 holds
%   the largest entry, 36, in row 6.
%     Pool = magic(6); Probe = eye(6);
%     [n, d, j, best, c] = Tornquil(4, [1 2 3 1], Pool, Probe, 36, 2, 0)
%     % n = 2, d = 1, j = 2, best = 36, c = 6: the second trial drew
%     % block 1 and reached the target, so the search stopped there
%     [n, d, j, best, c] = Tornquil(3, [1 2 3], Pool, Probe, 36, 2, 0)
%     % n = 3, d = 3, j = 1, best = 27, c = 3: no trial reached 36; the
%     % last one drew block 3, whose largest entry is Pool(3, 5)
%     n = Tornquil(0, [], Pool, Probe, 36, 2, 0)
%     % n = 0: no trial runs
%
%   See also RAND.
%
%   Tornquil is part of Arbusk @PROJECT_VERSION@.

% The examples above, and the errors.
%!shared Pool, Probe
%! Pool = magic (6);
%! Probe = eye (6);
%!test
%! [n, d, j, best, c] = Tornquil (4, [1 2 3 1], Pool, Probe, 36, 2, 0);
%! assert ([n, d, j, best, c], [2, 1, 2, 36, 6]);
%!test
%! [n, d, j, best, c] = Tornquil (3, [1 2 3], Pool, Probe, 36, 2, 0);
%! assert ([n, d, j, best, c], [3, 3, 1, 27, 3]);
%!test
%! [n, d, j, best, c] = Tornquil (0, [], Pool, Probe, 36, 2, 0);
%! assert ([n, d, j, best, c], [0, 0, 1, -2147483648, 1]);
%!test
%! % The same inputs give the same outputs with a seed factor of 0.
%! [n1, d1] = Tornquil (6, [3 2 1 3 2 1], Pool, Probe, 100, 2, 0);
%! [n2, d2] = Tornquil (6, [3 2 1 3 2 1], Pool, Probe, 100, 2, 0);
%! assert ([n1, d1], [n2, d2]);
%! assert (n1, 6);
%!error id=Arbusk:Tornquil:BadNInput Tornquil (1, 1, Pool, Probe, 36, 2)
%!error id=Arbusk:Tornquil:BadNOutput [a, b, c, d, e, f] = Tornquil (1, 1, Pool, Probe, 36, 2, 0)
%!error id=Arbusk:Tornquil:BadTypeInput3 Tornquil (1, 1, single (Pool), Probe, 36, 2, 0)
%!error id=Arbusk:Tornquil:BadSizeInput2 Tornquil (10, [1 2 3], Pool, Probe, 36, 2, 0)
%!error id=Arbusk:Tornquil:BadSizeInput4 Tornquil (1, 1, Pool, ones (5, 1), 36, 2, 0)
%!error id=Arbusk:Tornquil:BadValueInput2 Tornquil (1, 4, Pool, Probe, 36, 2, 0)
