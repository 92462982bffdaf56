% [processor, quick, prefix, from_csv] = map_setup (default_prefix)
%
% What the shape map and the search map start from: the processor as
% /proc/cpuinfo names it (for the tables' heading), and the command line:
% 'quick' for a part of the grid, then the prefix of the output files
% (default_prefix if none; a name ending in .csv redraws the tables and the
% picture from that file without timing anything). The prefix's folder is
% made if it is missing.
function [processor, quick, prefix, from_csv] = map_setup (default_prefix)
  cpuinfo = fileread ('/proc/cpuinfo');
  field = @(name) regexp (cpuinfo, ['(?m)^' name '\s*:\s*(.*?)\s*$'], 'tokens', 'once');
  name = field ('model name');
  family = field ('cpu family');
  model = field ('model');
  processor = sprintf ('%s (family %s, model %s)', name{1}, family{1}, model{1});

  args = argv ();
  quick = any (strcmp (args, 'quick'));
  args = args(! strcmp (args, 'quick'));
  prefix = default_prefix;
  from_csv = false;
  if ! isempty (args)
    prefix = args{1};
    if numel (prefix) > 4 && strcmp (prefix(end - 3:end), '.csv')
      from_csv = true;
      prefix = prefix(1:end - 4);
    end
  end
  [folder, ~] = fileparts (prefix);
  if ! isempty (folder) && ! exist (folder, 'dir')
    mkdir (folder);
  end
end
