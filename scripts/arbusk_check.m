function ok = arbusk_check()
%ARBUSK_CHECK  Check the Vexlen and Tornquil plug-ins of this installation.
%   arbusk_check calls both plug-ins on a handful of inputs whose results
%   are known to the bit, prints one line per check and a verdict.
%   OK = arbusk_check returns true when every check passed.
%
%   Run it once after installing, in MATLAB or in GNU Octave. It finds the
%   plug-ins on the path; if a name resolves to its help file instead (the
%   plug-in of this host is missing, e.g. an archive for another host), it
%   says so and stops.
%
%   The inputs are made with exact arithmetic (whole numbers, one division
%   each), so they are the same on every host. The known results are those
%   of the loop in help Vexlen, kept as digests of their bits: sums of the
%   32-bit halves of the results, plain and weighted by position, both
%   exact in double. One check per shape that selects a kernel, the
%   magnitudes where nothing is summed, the overflow without scaling, an
%   error identifier of each plug-in, and two searches with seed factor 0.

fprintf('arbusk_check: the Vexlen and Tornquil plug-ins on this host\n');
ok = true;
names = {'Vexlen', 'Tornquil'};
for i = 1:numel(names)
  where = which(names{i});
  % exist gives 3 for a compiled plug-in (MEX file) found on the path.
  if exist(names{i}) == 3
    fprintf('  %-58s %s\n', [names{i} ' plug-in'], where);
  else
    if isempty(where)
      where = 'nothing';
    end
    fprintf('  %-58s FAILED: %s resolves to %s\n', [names{i} ' plug-in'], names{i}, where);
    fprintf('    no %s.%s for this host on the path; add the folder that holds it\n', ...
            names{i}, mexext);
    ok = false;
  end
end
if ~ok
  fprintf('arbusk_check: FAILED, the plug-ins of this host are not on the path\n');
  if nargout == 0
    clear ok
  end
  return
end

% The norms: label, call, size of the result, digest of its bits.
norms = {
  'runs along dimension 1 (37x12)',            @()Vexlen(ramp([37 12], 7919), 1),      [1 12],   [35580539815 456660681496]
  'two long runs along dimension 1 (4100x2)',  @()Vexlen(ramp([4100 2], 211)),         [1 2],    [7012022055 16364294654]
  'triples (3x200)',                           @()Vexlen(ramp([3 200], 613)),          [1 200],  [684739614239 135256668161382]
  'three columns along dimension 2 (150x3)',   @()Vexlen(ramp([150 3], 877), 2),       [150 1],  [503862045460 75551982534177]
  'strided, 5 along dimension 2 (90x5)',       @()Vexlen(ramp([90 5], 409), 2),        [90 1],   [297621309460 27541648658697]
  'slice sweep, 30 along dimension 2 (40x30)', @()Vexlen(ramp([40 30], 173), 2),       [40 1],   [123776297865 5249797026928]
  'strided, 3-D along dimension 2 (5x6x11)',   @()Vexlen(ramp([5 6 11], 97), 2),       [5 1 11], [182300345808 9910862324671]
  'slice sweep, 3-D along dimension 3 (6x7x20)', @()Vexlen(ramp([6 7 20], 571), 3),    [6 7],    [134863294637 5871339790997]
  };
for i = 1:size(norms, 1)
  try
    call = norms{i, 2};
    y = call();
    found = digest(y);
    good = isequal(size(y), norms{i, 3}) && isequal(found, norms{i, 4});
    detail = sprintf('size %s, digest %.0f %.0f', mat2str(size(y)), found(1), found(2));
  catch err
    good = false;
    detail = err.message;
  end
  ok = show(norms{i, 1}, good, detail) && ok;
end

% Where nothing is summed: magnitudes, -0 stays -0, a NaN comes back with
% its sign bit inverted, and 1e200 is not squared.
try
  x = hex2num({'8000000000000000'; 'bff8000000000000'; '7ff8000000000000'; ...
               'fff8000000000001'; '6974e718d7d7625a'; 'fff0000000000000'});
  y = Vexlen(x', 3);
  expected = ['8000000000000000'; '3ff8000000000000'; 'fff8000000000000'; ...
              '7ff8000000000001'; '6974e718d7d7625a'; '7ff0000000000000'];
  found = num2hex(y');
  good = isequal(size(y), [1 6]) && isequal(found, expected);
  detail = sprintf('%s ', found');
catch err
  good = false;
  detail = err.message;
end
ok = show('magnitudes beyond the dimensions (-0, NaN, 1e200, -Inf)', good, detail) && ok;

% No scaling: the squares of 1e154 overflow.
try
  y = Vexlen([1e154 1e154]);
  good = isequal(num2hex(y), '7ff0000000000000');
  detail = sprintf('%g', y);
catch err
  good = false;
  detail = err.message;
end
ok = show('no scaling: Vexlen([1e154 1e154]) is Inf', good, detail) && ok;

% An error identifier of each plug-in.
refusals = {
  'Vexlen(single(1)) refused',       @()Vexlen(single(1)),        'Arbusk:Vexlen:BadTypeInput1'
  'Tornquil with 6 inputs refused',  @()Tornquil(1, 1, 1, 1, 1, 1), 'Arbusk:Tornquil:BadNInput'
  };
for i = 1:size(refusals, 1)
  try
    call = refusals{i, 2};
    call();
    good = false;
    detail = 'no error';
  catch err
    good = strcmp(err.identifier, refusals{i, 3});
    detail = err.identifier;
  end
  ok = show(refusals{i, 1}, good, detail) && ok;
end

% Searches with seed factor 0: the same draws on every host. The first is
% the example of help Tornquil; the second runs every trial.
searches = {
  'Tornquil, example of its help (stops at the target)', ...
    @()search(4, [1 2 3 1], magic(6), eye(6), 36, 2), [2 1 2 36 6]
  'Tornquil, 30 trials of blocks of 4 (64x40 pool, 5 probes)', ...
    @()search(30, mod((1:30) * 7, 10) + 1, ramp([64 40], 331), ramp([64 5], 557), 1e9, 4), ...
    [30 8 1 hex2num('3fcf3d6945f4401a') 5]
  };
for i = 1:size(searches, 1)
  try
    call = searches{i, 2};
    found = call();
    good = isequal(num2hex(found), num2hex(searches{i, 3}));
    detail = sprintf('%.17g ', found);
  catch err
    good = false;
    detail = err.message;
  end
  ok = show(searches{i, 1}, good, detail) && ok;
end

if ok
  fprintf('arbusk_check: all checks passed\n');
else
  fprintf('arbusk_check: FAILED, see the lines above\n');
end
if nargout == 0
  clear ok
end
end

function X = ramp(extents, step)
% Values in [-0.5, 0.5) from whole numbers and one division each.
n = prod(extents);
X = reshape(mod((1:n)' * step, 1009) / 1009 - 0.5, extents);
end

function d = digest(y)
% The 32-bit halves of y's doubles, summed plain and by position: exact in
% double while y has fewer than about 700 elements.
u = double(typecast(y(:), 'uint32'));
d = [sum(u), sum(u .* (1:numel(u))')];
end

function r = search(limit, list, pool, probe, target, blockSize)
[trials, block, member, best, column] = Tornquil(limit, list, pool, probe, target, blockSize, 0);
r = [trials, block, member, best, column];
end

function good = show(label, good, detail)
if good
  fprintf('  %-58s ok\n', label);
else
  fprintf('  %-58s FAILED (%s)\n', label, detail);
end
end
