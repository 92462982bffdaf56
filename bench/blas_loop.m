% [b, i] = blas_loop (trials, list, order, pool, probe, target, G)
%
% The search a user would write with the BLAS, the peer of Tornquil in the
% benchmarks: per trial the block list(order(trial)) of G pool columns,
%   V = pool(:, cols)' * probe;  [b, i] = max (V(:));
% stopping after the first trial whose b passes target - 1. The draws are
% made beforehand (randi costs more than a small trial).
function [b, i] = blas_loop (trials, list, order, pool, probe, target, G)
  for trial = 1:trials
    D = list(order(trial));
    V = pool(:, (D - 1) * G + 1 : D * G)' * probe;
    [b, i] = max (V(:));
    if b > target - 1
      break;
    end
  end
end
