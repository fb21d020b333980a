# The picture tests build a software display as the display tests do.
